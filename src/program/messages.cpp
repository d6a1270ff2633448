#include "program/messages.h"

#include <utility>

#include "base/exit.h"
#include "base/text_util.h"
#include "program/start_state.h"

namespace tvx::program {

MessageModule g_messages;
MessageHooks g_messageHooks;

namespace {

constexpr MessageId kUnrecognizedError = 165;
constexpr size_t kWorkCharacters = 499;  // a 500-byte work buffer
constexpr size_t kMostLines = 27;

// Calls fn(line) for each stored line of the message, 165 in place of a
// number out of range, nothing when even that is missing. A line that would
// run past the end of the text ends the message.
template <typename Fn>
void ForEachLine(MessageId number, Fn fn) {
  if (number < 0 || uint32_t(number) >= g_messages.count) number = kUnrecognizedError;
  if (uint32_t(number) >= g_messages.count) return;
  for (std::string_view line : formats::MessageTextLines(g_messages.text, g_messages.index[size_t(number)])) fn(line);
}

void MissingArgument(bool onCurrentLine) {
  if (g_messageHooks.missingArgument) {
    g_messageHooks.missingArgument(onCurrentLine);
    return;
  }
  FatalStop(31);
}

// Replaces every "%d" by the d-th argument, scanning on behind the inserted
// text; the result holds at most 499 characters.
std::string Insert(std::string_view line, MessageArgs args, bool onCurrentLine) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '%' && i + 1 < line.size() && line[i + 1] >= '1' && line[i + 1] <= '9') {
      const size_t k = size_t(line[i + 1] - '1');
      ++i;
      if (k >= args.size() || !args.begin()[k].present) {
        MissingArgument(onCurrentLine);
        continue;
      }
      out.append(args.begin()[k].text);
    } else {
      out.push_back(c);
    }
    if (out.size() >= kWorkCharacters) break;
  }
  if (out.size() > kWorkCharacters) out.resize(kWorkCharacters);
  return out;
}

int WrapWidth() {
  int width = g_messageHooks.wrapWidth ? g_messageHooks.wrapWidth() : 76;
  if (width < 23) width = 23;
  return width;
}

}  // namespace

void ResetMessages() { g_messages = MessageModule{}; }

void JoinLines(LineList& list, const LineList& more) { list.insert(list.end(), more.begin(), more.end()); }

void InstallMessages(std::vector<formats::MessageIndexEntry> index, std::vector<uint8_t> text) {
  g_messages.count = uint32_t(index.size());
  g_messages.index = std::move(index);
  g_messages.text = std::move(text);
  g_messages.loaded = true;
  const std::string yes = FormatMessage(2);
  const std::string no = FormatMessage(4);
  g_messages.yesKey = yes.empty() ? '\0' : yes[0];
  g_messages.noKey = no.empty() ? '\0' : no[0];
}

LineList RawMessageLines(MessageId number) {
  LineList lines;
  ForEachLine(number, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

LineList WrapLine(std::string_view rest, int width) {
  LineList pieces;
  const size_t w = size_t(width);
  while (rest.size() > w) {
    // The first white space from position w-6 back over 16 characters ends
    // the piece and is dropped; without one the piece is w-22 characters.
    size_t cut = std::string_view::npos;
    for (size_t p = w - 6, n = 0; n <= 16; --p, ++n) {
      if (base::IsWhite(rest[p])) {
        cut = p;
        break;
      }
      if (p == 0) break;
    }
    if (cut != std::string_view::npos) {
      pieces.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut + 1);
    } else {
      pieces.emplace_back(rest.substr(0, w - 22));
      rest.remove_prefix(w - 22);
    }
  }
  pieces.emplace_back(rest);
  return pieces;
}

LineList MessageLines(MessageId number, MessageArgs args) {
  LineList out;
  const int width = WrapWidth();
  ForEachLine(number, [&](std::string_view line) {
    const std::string inserted = Insert(line, args, false);
    for (std::string& piece : WrapLine(inserted, width)) {
      if (out.size() >= kMostLines) return;
      out.push_back(std::move(piece));
    }
  });
  return out;
}

std::string FormatMessage(MessageId number, MessageArgs args) {
  std::string result;
  bool first = true;
  ForEachLine(number, [&](std::string_view line) {
    if (!first) return;
    first = false;
    result = Insert(line, args, true);
  });
  return result;
}

}  // namespace tvx::program
