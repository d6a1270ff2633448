/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8. Constant arrays give each
 * byte's glyph; from them the first call that needs it builds one shared set of tables, with ready
 * UTF-8 for each byte and a sorted list for the way back. The whole-text conversions rest on the
 * single-character ones: UTF-8 is decoded, the code point looked up, and the byte then checked
 * against the glyphs the caller allows.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tvx::cp437 {

namespace {

// Glyphs of 0x00 … 0x1F, 0x7F and 0x80 … 0xFF; 0x20 … 0x7E are ASCII.
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kDel = 0x2302;
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Upper case of 0x80 … 0xA5.
constexpr uint8_t kUpperHigh[38] = {
    0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45,  // 80 … 89
    0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F,  // 8A … 93
    0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D,  // 94 … 9D
    0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,              // 9E … A5
};

constexpr char32_t Glyph(unsigned b) {
  if (b < 0x20) return kLow[b];
  if (b < 0x7F) return b;
  if (b == 0x7F) return kDel;
  return kHigh[b - 0x80];
}

struct Tables {
  std::array<Utf8Glyph, 256> utf8{};
  // Non-ASCII glyphs sorted by code point, for the way back.
  std::array<std::pair<char32_t, uint8_t>, 161> reverse{};
  // Ends at 31 + 129 + 1 = 161 (0x01 … 0x1F, 0x7F … 0xFF and the beta), which fills the array
  // exactly; another look-alike needs a larger array.
  size_t reverseCount = 0;

  Tables() {
    for (unsigned b = 0; b < 256; ++b) {
      std::string s;
      AppendUtf8(s, Glyph(b));
      utf8[b].length = static_cast<uint8_t>(s.size());
      // Three bytes are enough because the glyph arrays hold 16-bit code points, and those below
      // 0x10000 take at most three in UTF-8.
      std::copy(s.begin(), s.end(), utf8[b].bytes);
      // Byte 0 shares code point 0x20 with the space, so it stays out; ASCII is answered without
      // this list.
      if (b != 0 && (b < 0x20 || b >= 0x7F)) reverse[reverseCount++] = {Glyph(b), static_cast<uint8_t>(b)};
    }
    // Greek small beta is commonly typed for the sharp s glyph it resembles.
    reverse[reverseCount++] = {0x03B2, 0xE1};
    // FromUnicode searches by halving, so the list must be in code point order, the beta included.
    std::sort(reverse.begin(), reverse.begin() + static_cast<std::ptrdiff_t>(reverseCount));
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

char32_t ToUnicode(uint8_t byte) { return Glyph(byte); }

int FromUnicode(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<int>(codePoint);
  const Tables& t = GetTables();
  auto end = t.reverse.begin() + static_cast<std::ptrdiff_t>(t.reverseCount);
  // Paired with byte 0, the key sorts no later than an entry of the same code point, so the search
  // lands on that entry when there is one.
  auto it = std::lower_bound(t.reverse.begin(), end, std::pair<char32_t, uint8_t>{codePoint, 0});
  if (it != end && it->first == codePoint) return it->second;
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

const Utf8Glyph& Utf8Of(uint8_t byte) { return GetTables().utf8[byte]; }

// The caller keeps i below s.size(), as the lead byte is read before any length check.
int32_t DecodeUtf8(std::string_view s, size_t& i) {
  auto b = static_cast<uint8_t>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || b >= 0xF8 || i + len > s.size()) {
    ++i;
    return -1;
  }
  // Keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 A7 starts
  // with 2, becomes 0x82 and ends as 0x20A7.
  char32_t cp = b & (0x3F >> (len - 1));
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: E2
      // 41 gives -1, then "A".
      ++i;
      return -1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin is the smallest code point that needs each length: C0 80 decodes to 0, below 0x80, and is
  // refused as overlong. Leads F5 … F7 pass the length test and fail here, above 0x10FFFF.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += len;
  return static_cast<int32_t>(cp);
}

uint8_t UpperCase(uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<uint8_t>(byte - 32);
  if (byte >= 0x80 && byte <= 0xA5) return kUpperHigh[byte - 0x80];
  return byte;
}

std::string TextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) out += ch;
    else AppendGlyph(out, b);
  }
  return out;
}

// out is cleared before the input is read, so utf8 must not be a view of out.
bool TextFromUtf8(std::string_view utf8, std::string& out, Glyphs glyphs, char replacement) {
  out.clear();
  out.reserve(utf8.size());
  bool exact = true;
  for (size_t i = 0; i < utf8.size();) {
    int32_t cp = DecodeUtf8(utf8, i);
    // ASCII bypasses FromUnicode, which answers -1 for control codes; line ends would otherwise be
    // replaced.
    if (cp >= 0 && cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    int b = cp < 0 ? -1 : FromUnicode(static_cast<char32_t>(cp));
    // Comparing the glyph back catches look-alikes: U+03B2 finds 0xE1, whose own glyph is U+00DF,
    // so kUpperHalf refuses it. The test against 0x80 refuses the control pictures.
    if (glyphs == Glyphs::kUpperHalf && b >= 0 && (b < 0x80 || Glyph(static_cast<unsigned>(b)) != static_cast<char32_t>(cp)))
      b = -1;
    if (b < 0) {
      exact = false;
      out += replacement;
    } else {
      out += static_cast<char>(b);
    }
  }
  return exact;
}

std::optional<std::string> TextFromUtf8(std::string_view utf8, Glyphs glyphs) {
  std::string out;
  if (!TextFromUtf8(utf8, out, glyphs, '?')) return std::nullopt;
  return out;
}

}  // namespace tvx::cp437
