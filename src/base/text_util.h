// Small text helpers every layer shares: the white-space set of the script
// language, blanks, decimal and hexadecimal digits, and comparisons and case
// changes without regard to case (ASCII letters only).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::base {

// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Space and tab: what separates the fields of a setting or a catalogue line.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The value of each byte as a hexadecimal digit (either case), or -1.
inline constexpr std::array<int8_t, 256> kHexDigitValues = [] {
  std::array<int8_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    t[size_t(b)] = int8_t(b >= '0' && b <= '9'   ? b - '0'
                          : b >= 'A' && b <= 'F' ? b - 'A' + 10
                          : b >= 'a' && b <= 'f' ? b - 'a' + 10
                                                 : -1);
  return t;
}();

constexpr int HexDigitValue(char c) { return kHexDigitValues[uint8_t(c)]; }

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

constexpr bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

// Text behind leading white space.
constexpr std::string_view SkipWhite(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsWhite(text[i])) ++i;
  return text.substr(i);
}

// Text without its trailing white space.
constexpr std::string_view TrimWhiteEnd(std::string_view text) {
  while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
  return text;
}

// Text without leading and trailing blanks.
constexpr std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The word at the start of the text: up to the first white space.
constexpr std::string_view FirstWord(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && !IsWhite(text[i])) ++i;
  return text.substr(0, i);
}

// The text with its ASCII letters in upper case.
inline std::string AsciiUpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// The text with its ASCII letters in lower case.
inline std::string AsciiLowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Leading and trailing white space removed, inner runs made one blank: in
// place on `n` characters at `text`, giving the new length.
inline size_t FoldWhiteInPlace(char* text, size_t n) {
  size_t out = 0;
  bool pendingSpace = false;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (IsWhite(c)) {
      pendingSpace = out != 0;
      continue;
    }
    if (pendingSpace) text[out++] = ' ';
    pendingSpace = false;
    text[out++] = c;
  }
  return out;
}

inline std::string FoldWhite(std::string_view text) {
  std::string out(text);
  out.resize(FoldWhiteInPlace(out.data(), out.size()));
  return out;
}

// A word made only of decimal digits (not empty).
constexpr bool AllDigits(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word)
    if (!IsDigit(c)) return false;
  return true;
}

// The value of a word of decimal digits as a 32-bit figure; a larger number
// stays at 0xFFFFFFFF.
constexpr uint32_t DecimalValue(std::string_view word) {
  uint64_t v = 0;
  for (char c : word) {
    v = v * 10 + uint64_t(c - '0');
    if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return uint32_t(v);
}

}  // namespace tvx::base
