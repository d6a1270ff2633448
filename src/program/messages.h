// The message module: every text the program shows, by number, in the
// user's language. Loaded once at start; MessageLines gives a message's
// lines with "%1" … "%9" replaced and wrapped to the pop-up width,
// FormatMessage its first line unwrapped.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "formats/message_format.h"

namespace tvx::program {

using MessageId = int;

// A list of text lines, in order (a pop-up's lines, a message's lines).
using LineList = std::vector<std::string>;

// Appends the lines of `more` to the end of `list`.
void JoinLines(LineList& list, const LineList& more);

// One argument of a message: a text, or none (null) where the caller has
// nothing to give; a placeholder that meets a null argument is script error
// 999.
struct MessageArg {
  MessageArg(std::nullptr_t) {}
  MessageArg(const char* s) : text(s ? std::string_view(s) : std::string_view()), present(s != nullptr) {}
  MessageArg(std::string_view s) : text(s), present(true) {}
  MessageArg(const std::string& s) : text(s), present(true) {}
  std::string_view text;
  bool present = false;
};
using MessageArgs = std::initializer_list<MessageArg>;

struct MessageModule {
  std::vector<formats::MessageIndexEntry> index;  // offset of each message's first line, count of lines
  std::vector<uint8_t> text;    // the unpacked text: length-prefixed strings, one per line
  uint32_t count = 0;           // messages in the module
  char yesKey = 'Y';            // first character of message 2
  char noKey = 'N';             // first character of message 4
  bool loaded = false;
};

extern MessageModule g_messages;

// No module loaded.
void ResetMessages();

// What the message module needs from the pieces above it, handed down by the
// program's wiring before any message can be shown: the pop-up wrap width (80 minus the borders; 76 when not set) and
// the report of a missing argument (script error 999; on the current line
// for FormatMessage, on line 0 for MessageLines). Without a reporter a
// missing argument stops the program as a script error would.
struct MessageHooks {
  int (*wrapWidth)() = nullptr;
  void (*missingArgument)(bool onCurrentLine) = nullptr;
};

extern MessageHooks g_messageHooks;

// Installs a module from its index table and unpacked text, and takes the
// yes and no keys from messages 2 and 4.
void InstallMessages(std::vector<formats::MessageIndexEntry> index, std::vector<uint8_t> text);

// The raw lines of a message (no arguments inserted); number out of range
// gives message 165.
LineList RawMessageLines(MessageId number);

// The message's lines, arguments inserted, wrapped to the pop-up width.
LineList MessageLines(MessageId number, MessageArgs args = {});

// The message's first line with the arguments inserted, not wrapped.
std::string FormatMessage(MessageId number, MessageArgs args = {});

// Pieces of the wrapping, for the screen code and the tests: the text split
// into lines of at most `width` characters by the message rule.
LineList WrapLine(std::string_view line, int width);

}  // namespace tvx::program
