#include "formats/message_format.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "base/byte_fields.h"
#include "base/text_util.h"
#include "formats/codec.h"
#include "platform/cp437.h"

namespace tvx::formats {

namespace {

constexpr uint8_t kTag[] = {5, '[', 'L', 'R', 'M', ']'};

}  // namespace

bool ModuleHeaderTagValid(std::span<const uint8_t, kModuleHeaderSize> b) {
  return std::memcmp(&b[1], "[LRM]", 5) == 0;
}

ModuleHeader ParseModuleHeader(std::span<const uint8_t, kModuleHeaderSize> b) {
  ModuleHeader h;
  h.language = base::GetCounted(b.subspan(6, kLanguageFieldSize));
  h.banner = base::GetCounted(b.subspan(47, kBannerFieldSize));
  h.indexLength = base::Get16(&b[92]);
  h.unpackedLength = base::Get32(&b[94]);
  h.packedLength = base::Get32(&b[98]);
  h.crc = base::Get16(&b[102]);
  return h;
}

std::array<uint8_t, kModuleHeaderSize> SerializeModuleHeader(const ModuleHeader& h) {
  std::array<uint8_t, kModuleHeaderSize> b{};
  std::memcpy(&b[0], kTag, sizeof kTag);
  base::PutCounted(std::span(b).subspan(6, kLanguageFieldSize), h.language);
  base::PutCounted(std::span(b).subspan(47, kBannerFieldSize), h.banner);
  base::Put16(&b[92], h.indexLength);
  base::Put32(&b[94], h.unpackedLength);
  base::Put32(&b[98], h.packedLength);
  base::Put16(&b[102], h.crc);
  return b;
}

std::vector<MessageIndexEntry> ParseMessageIndex(std::span<const uint8_t> bytes) {
  std::vector<MessageIndexEntry> index(bytes.size() / kIndexEntrySize);
  for (size_t i = 0; i < index.size(); ++i) {
    index[i].offset = base::Get16(&bytes[i * 4]);
    index[i].lineCount = base::Get16(&bytes[i * 4 + 2]);
  }
  return index;
}

std::vector<uint8_t> SerializeMessageIndex(const std::vector<MessageIndexEntry>& index) {
  std::vector<uint8_t> bytes(index.size() * kIndexEntrySize);
  for (size_t i = 0; i < index.size(); ++i) {
    base::Put16(&bytes[i * 4], index[i].offset);
    base::Put16(&bytes[i * 4 + 2], index[i].lineCount);
  }
  return bytes;
}

std::vector<std::string_view> MessageTextLines(std::span<const uint8_t> text, MessageIndexEntry e) {
  std::vector<std::string_view> lines;
  size_t pos = e.offset;
  for (unsigned i = 0; i < e.lineCount; ++i) {
    if (pos >= text.size() || pos + 1 + text[pos] > text.size()) break;
    lines.emplace_back(reinterpret_cast<const char*>(text.data() + pos + 1), text[pos]);
    pos += 1 + text[pos];
  }
  return lines;
}

bool MessageLinesValid(std::span<const uint8_t> text, MessageIndexEntry e) {
  return MessageTextLines(text, e).size() == e.lineCount;
}

int DecodeModuleText(const ModuleHeader& h, std::span<const uint8_t> packed, std::vector<uint8_t>& text) {
  text.clear();
  if (packed.size() > kMaxPackedText || h.unpackedLength > kMaxUnpackedText) return kModuleBadText;
  std::unique_ptr<uint8_t[]> state(new uint8_t[codec::TreeLzStateSize()]);
  codec::TreeLzInit(state.get());
  text.resize(h.unpackedLength + 20);
  uint16_t inCount = uint16_t(packed.size());
  uint16_t outCount = uint16_t(text.size());
  int done = codec::TreeLzDecode(packed.data(), inCount, text.data(), outCount, state.get(), false);
  text.resize(outCount);
  if (done != 1) return kModuleBadText;
  if (codec::Crc16Update(text.data(), text.size(), 0) != h.crc) return kModuleBadText;
  return kModuleOk;
}

int DecodeModule(std::span<const uint8_t> block, DecodedModule& out) {
  out = DecodedModule{};
  if (block.size() < kModuleHeaderSize) return kModuleBadTag;
  auto head = block.first<kModuleHeaderSize>();
  if (!ModuleHeaderTagValid(head)) return kModuleBadTag;
  out.header = ParseModuleHeader(head);
  auto rest = block.subspan(kModuleHeaderSize);
  if (rest.size() < out.header.indexLength) return kModuleShortIndex;
  out.index = ParseMessageIndex(rest.first(out.header.indexLength));
  rest = rest.subspan(out.header.indexLength);
  auto packed = rest.first(std::min<size_t>(rest.size(), out.header.packedLength));
  return DecodeModuleText(out.header, packed, out.text);
}

// ---- Catalogue ------------------------------------------------------------------

namespace {

using base::HexDigitValue;
using base::IsBlank;

// Blanks and carriage returns off both ends of a catalogue line.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The quoted text of a catalogue line: everything between the first and the
// last double quote, UTF-8 turned into code page 437, escapes resolved, split
// into lines at \n.
std::vector<std::string> QuotedLines(std::string_view rest, int lineNo) {
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
    throw CatalogueError(lineNo, "the text must stand in double quotes");
  std::string_view body = rest.substr(1, rest.size() - 2);
  std::vector<std::string> lines(1);
  std::string pending;  // UTF-8 waiting for conversion
  auto flush = [&] {
    auto converted = cp437::TextFromUtf8(pending, cp437::Glyphs::kAll);
    if (!converted)
      throw CatalogueError(lineNo, "a character is not valid UTF-8 or has no code page 437 form");
    lines.back() += *converted;
    pending.clear();
  };
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c != '\\') {
      if (uint8_t(c) < 0x20 && c != '\t')
        throw CatalogueError(lineNo, "a control character stands in the text (write \\xHH)");
      pending += c;
      continue;
    }
    if (i + 1 >= body.size()) throw CatalogueError(lineNo, "a backslash ends the text (write \\\\)");
    char e = body[++i];
    if (e == 'n') {
      flush();
      lines.emplace_back();
    } else if (e == '\\') {
      pending += '\\';
    } else if (e == 'x' && i + 2 < body.size() && HexDigitValue(body[i + 1]) >= 0 &&
               HexDigitValue(body[i + 2]) >= 0) {
      flush();
      lines.back() += char(HexDigitValue(body[i + 1]) * 16 + HexDigitValue(body[i + 2]));
      i += 2;
    } else {
      throw CatalogueError(lineNo, std::string("unknown escape \\") + e +
                                       " (only \\n, \\\\ and \\xHH are known)");
    }
  }
  flush();
  return lines;
}

std::string SingleLine(std::string_view rest, int lineNo, const char* what) {
  auto lines = QuotedLines(rest, lineNo);
  if (lines.size() != 1) throw CatalogueError(lineNo, std::string("the ") + what + " is one line");
  return lines[0];
}

}  // namespace

MessageCatalogue ParseCatalogue(std::string_view text) {
  MessageCatalogue cat;
  std::vector<bool> seen;
  bool haveLanguage = false;
  int lineNo = 0;
  // A UTF-8 byte order mark is skipped.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNo;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    size_t word = 0;
    while (word < line.size() && !IsBlank(line[word]) && line[word] != '"') ++word;
    std::string_view key = line.substr(0, word);
    std::string_view rest = Trim(line.substr(word));
    if (key == "language") {
      cat.language = SingleLine(rest, lineNo, "language name");
      if (cat.language.size() > kLanguageFieldSize - 1)
        throw CatalogueError(lineNo, "the language name is longer than 40 characters");
      haveLanguage = true;
      continue;
    }
    if (key == "banner") {
      cat.banner = SingleLine(rest, lineNo, "banner");
      if (cat.banner.size() > kBannerFieldSize - 1)
        throw CatalogueError(lineNo, "the banner is longer than 44 characters");
      continue;
    }
    unsigned number = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (key.empty() || ec != std::errc() || end != key.data() + key.size())
      throw CatalogueError(lineNo, "expected a message number, \"language\" or \"banner\"");
    if (number > 65535) throw CatalogueError(lineNo, "message number " + std::string(key) + " is too large");
    if (number >= cat.messages.size()) {
      cat.messages.resize(number + 1);
      seen.resize(number + 1);
    }
    if (seen[number]) throw CatalogueError(lineNo, "message " + std::to_string(number) + " is given twice");
    seen[number] = true;
    cat.messages[number] = QuotedLines(rest, lineNo);
    for (const auto& l : cat.messages[number])
      if (l.size() > 255)
        throw CatalogueError(lineNo, "a line of message " + std::to_string(number) +
                                         " is longer than 255 characters");
  }
  if (!haveLanguage) throw CatalogueError(0, "the catalogue names no language (language \"…\")");
  size_t needed = std::max(kRequiredMessages, cat.messages.size());
  for (size_t i = 0; i < needed; ++i)
    if (i >= seen.size() || !seen[i]) throw CatalogueError(0, "message " + std::to_string(i) + " is missing");
  return cat;
}

std::vector<uint8_t> BuildMessageText(const MessageCatalogue& cat, std::vector<MessageIndexEntry>& index) {
  std::vector<uint8_t> text;
  index.assign(cat.messages.size(), {});
  for (size_t n = 0; n < cat.messages.size(); ++n) {
    const auto& lines = cat.messages[n];
    if (text.size() > 65535 && !lines.empty())
      throw CatalogueError(0, "the texts are too long: message " + std::to_string(n) +
                                  " would start beyond 65535 bytes");
    if (lines.size() > 65535) throw CatalogueError(0, "message " + std::to_string(n) + " has too many lines");
    index[n].offset = uint16_t(lines.empty() ? 0 : text.size());
    index[n].lineCount = uint16_t(lines.size());
    for (const auto& l : lines) {
      if (l.size() > 255)
        throw CatalogueError(0, "a line of message " + std::to_string(n) + " is longer than 255 characters");
      text.push_back(uint8_t(l.size()));
      text.insert(text.end(), l.begin(), l.end());
    }
  }
  return text;
}

std::vector<uint8_t> BuildModule(const MessageCatalogue& cat, std::string_view banner) {
  std::vector<MessageIndexEntry> index;
  std::vector<uint8_t> text = BuildMessageText(cat, index);
  if (index.size() * kIndexEntrySize > 65535) throw CatalogueError(0, "too many messages for the index");
  if (text.size() > kMaxUnpackedText)
    throw CatalogueError(0, "the texts take " + std::to_string(text.size()) + " bytes; a module holds at most " +
                                std::to_string(kMaxUnpackedText));
  std::vector<uint8_t> packed = codec::TreeLzEncode(text);
  if (packed.size() > kMaxPackedText)
    throw CatalogueError(0, "the packed texts take " + std::to_string(packed.size()) +
                                " bytes; a module holds at most 65535");
  ModuleHeader h;
  h.language = cat.language;
  h.banner = cat.banner.empty() ? std::string(banner.substr(0, kBannerFieldSize - 1)) : cat.banner;
  h.indexLength = uint16_t(index.size() * kIndexEntrySize);
  h.unpackedLength = uint32_t(text.size());
  h.packedLength = uint32_t(packed.size());
  h.crc = codec::Crc16Update(text.data(), text.size(), 0);
  auto head = SerializeModuleHeader(h);
  auto indexBytes = SerializeMessageIndex(index);
  std::vector<uint8_t> block(head.size() + indexBytes.size() + packed.size());
  uint8_t* p = block.data();
  std::memcpy(p, head.data(), head.size());
  if (!indexBytes.empty()) std::memcpy(p + head.size(), indexBytes.data(), indexBytes.size());
  if (!packed.empty()) std::memcpy(p + head.size() + indexBytes.size(), packed.data(), packed.size());
  return block;
}

}  // namespace tvx::formats
