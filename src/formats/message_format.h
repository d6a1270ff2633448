// The message module: its 107-byte header, the index of messages, the text
// of length-prefixed lines packed with the tree method, and the message
// catalogue a module is built from. One reader and one writer of each,
// shared by the runtime and the building tool; no file I/O.
//
// Module block: header (107) | index (4 bytes per message) | packed text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::formats {

inline constexpr size_t kModuleHeaderSize = 107;
inline constexpr size_t kLanguageFieldSize = 41;  // length byte + 40 characters
inline constexpr size_t kBannerFieldSize = 45;    // length byte + 44 characters
inline constexpr size_t kIndexEntrySize = 4;
// The loader decodes the text in one call whose counts are 16-bit, with 20
// bytes of room beyond the text.
inline constexpr size_t kMaxUnpackedText = 65535 - 20;
inline constexpr size_t kMaxPackedText = 65535;

// The start error codes of the module checks.
enum ModuleStatus : int {
  kModuleOk = 0,
  kModuleBadTag = 2231,      // header does not hold "[LRM]" in bytes 1 … 5
  kModuleShortIndex = 2232,  // index shorter than announced
  kModuleBadText = 2233,     // text does not decode, or its CRC differs
};

struct ModuleHeader {
  std::string language;  // code page 437, up to 40 characters
  std::string banner;    // up to 44 characters
  uint16_t indexLength = 0;
  uint32_t unpackedLength = 0;
  uint32_t packedLength = 0;
  uint16_t crc = 0;
  size_t MessageCount() const { return indexLength / kIndexEntrySize; }
};

// True when bytes 1 … 5 hold "[LRM]" (the length byte is not looked at).
bool ModuleHeaderTagValid(std::span<const uint8_t, kModuleHeaderSize> bytes);
ModuleHeader ParseModuleHeader(std::span<const uint8_t, kModuleHeaderSize> bytes);
// Writes the tag, the two names (cut to their fields) and the numbers.
std::array<uint8_t, kModuleHeaderSize> SerializeModuleHeader(const ModuleHeader& header);

struct MessageIndexEntry {
  uint16_t offset = 0;     // of the first line's length byte in the text
  uint16_t lineCount = 0;
};

// Every whole 4-byte entry of `bytes`.
std::vector<MessageIndexEntry> ParseMessageIndex(std::span<const uint8_t> bytes);
std::vector<uint8_t> SerializeMessageIndex(const std::vector<MessageIndexEntry>& index);

// The lines of one message in the unpacked text, stopping early at a line
// that would run past the end of the text (see MessageLinesValid).
std::vector<std::string_view> MessageTextLines(std::span<const uint8_t> text, MessageIndexEntry entry);
// True when all of the message's lines lie within the text.
bool MessageLinesValid(std::span<const uint8_t> text, MessageIndexEntry entry);

// Decodes the packed text as the loader does: one tree-method call with the
// whole packed text and room for the text plus 20 bytes; the result must end
// the stream, have the announced length and carry the header's CRC. Returns
// kModuleOk or kModuleBadText.
int DecodeModuleText(const ModuleHeader& header, std::span<const uint8_t> packed,
                     std::vector<uint8_t>& text);

struct DecodedModule {
  ModuleHeader header;
  std::vector<MessageIndexEntry> index;
  std::vector<uint8_t> text;
};

// Loads a whole module from `block`, the bytes from the module's offset to
// the end of the file (or fewer). Returns one of the ModuleStatus codes.
int DecodeModule(std::span<const uint8_t> block, DecodedModule& out);

// ---- Message catalogues ------------------------------------------------------

// A catalogue: the texts of a module, message by message, line by line, in
// code page 437.
struct MessageCatalogue {
  std::string language;
  std::string banner;
  std::vector<std::vector<std::string>> messages;
};

// Messages a catalogue must hold: the numbers the program uses.
inline constexpr size_t kRequiredMessages = 222;

struct CatalogueError : std::runtime_error {
  CatalogueError(int line, const std::string& what)
      : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what), line(line) {}
  int line;
};

// Reads a catalogue in the text format described at the top of the English
// catalogue (src/program/english_messages.txt). Throws CatalogueError.
MessageCatalogue ParseCatalogue(std::string_view text);

// The unpacked text and its index.
std::vector<uint8_t> BuildMessageText(const MessageCatalogue& catalogue,
                                      std::vector<MessageIndexEntry>& index);

// The whole module block: header, index and tree-packed text with its CRC.
// `banner` fills the header's banner field when the catalogue has none.
// Throws CatalogueError when the texts exceed what the format can hold.
std::vector<uint8_t> BuildModule(const MessageCatalogue& catalogue, std::string_view banner = {});

}  // namespace tvx::formats
