// Little-endian numbers and length-prefixed strings in fixed-size fields:
// the building blocks of every stored format.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tvx::base {

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// A length byte and the characters, in a field of field.size() bytes. A
// length byte that claims more than the field holds is cut to the field.
inline std::string GetCounted(std::span<const uint8_t> field) {
  if (field.empty()) return {};
  size_t n = std::min<size_t>(field[0], field.size() - 1);
  return std::string(reinterpret_cast<const char*>(field.data() + 1), n);
}
// True when the length byte fits the field.
inline bool CountedFits(std::span<const uint8_t> field) {
  return !field.empty() && size_t(field[0]) <= field.size() - 1;
}
// Writes the text cut to the field; the bytes behind it are zero.
inline void PutCounted(std::span<uint8_t> field, std::string_view text) {
  if (field.empty()) return;
  std::fill(field.begin(), field.end(), uint8_t(0));
  size_t n = std::min(text.size(), std::min<size_t>(field.size() - 1, 255));
  field[0] = uint8_t(n);
  std::copy_n(text.begin(), n, field.begin() + 1);
}

}  // namespace tvx::base
