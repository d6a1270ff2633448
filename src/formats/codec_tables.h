// Tables shared by the tree-method decoder and its compressor: the fixed
// prefix code of the high part of match distances, and the number of low
// distance bits at each output position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvx::codec::detail {

inline constexpr unsigned kWindowSize = 8192;
inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 60;
inline constexpr unsigned kEndSymbol = 256;
inline constexpr unsigned kSymbolCount = 315;    // 256 literals, end, 58 lengths
inline constexpr unsigned kMaxNodes = 629;
inline constexpr unsigned kInitialPositionBase = 60;

// Code words of the 64 high parts, bits in the order they are read.
inline constexpr std::array<std::string_view, 64> kPositionWords = {
    "000",
    "0100", "0010", "0011",
    "10000", "01100", "01010", "01110", "10001", "01101", "01011", "01111",
    "101000", "100100", "101100", "101010", "100110", "101110",
    "101001", "100101", "101101", "101011", "100111", "101111",
    "1100000", "1110000", "1101000", "1100100", "1110100", "1101100",
    "1100010", "1110010", "1101010", "1100110", "1110110", "1101110",
    "1100001", "1110001", "1101001", "1100101", "1110101", "1101101",
    "1100011", "1110011", "1101011", "1100111", "1110111", "1101111",
    "11110000", "11111000", "11110100", "11111100", "11110010", "11111010",
    "11110110", "11111110", "11110001", "11111001", "11110101", "11111101",
    "11110011", "11111011", "11110111", "11111111",
};

struct PositionTables {
  std::array<uint8_t, 64> length{};   // code length of each high part
  std::array<uint8_t, 64> code{};     // code word, first bit read in bit 0
  std::array<uint8_t, 256> high{};    // next 8 bits (first bit lowest) -> high part
};

constexpr PositionTables MakePositionTables() {
  PositionTables t{};
  for (unsigned h = 0; h < 64; ++h) {
    unsigned value = 0;
    const auto& word = kPositionWords[h];
    for (unsigned i = 0; i < word.size(); ++i) value |= unsigned(word[i] == '1') << i;
    t.length[h] = uint8_t(word.size());
    t.code[h] = uint8_t(value);
    for (unsigned index = value; index < 256; index += 1u << word.size()) t.high[index] = uint8_t(h);
  }
  return t;
}

inline constexpr PositionTables kPosition = MakePositionTables();

// Number of low distance bits for P = position base + bytes written this
// call (held in 32 bits by the callers; 8192 or more means 7).
constexpr unsigned LowBitCount(uint32_t p) {
  if (p >= 8192) return 7;
  unsigned q = p >> 5, k = 0;
  while (q > 1) {
    q >>= 1;
    ++k;
  }
  return k;
}

inline constexpr std::array<uint8_t, 256> kLowBits = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned q = 0; q < 256; ++q) t[q] = uint8_t(LowBitCount(q << 5));
  return t;
}();

inline unsigned LowBitsAt(uint32_t p) { return p >= 8192 ? 7u : kLowBits[p >> 5]; }

// Longest distance representable at output position pos of the stream.
constexpr unsigned MaxDistanceAt(uint64_t pos) {
  uint64_t p = pos + kInitialPositionBase;
  return 64u << LowBitCount(p >= 8192 ? 8192 : uint32_t(p));
}

}  // namespace tvx::codec::detail

namespace tvx::codec::detail {

// Where a tree-method state block will resume (0 ... 8, 9 once finished).
unsigned TreeLzResumePoint(const void* state);

// CRC-16/ARC by the tables alone, as Crc16Update is where the processor
// cannot fold.
uint16_t Crc16ByTable(const uint8_t* data, size_t length, uint16_t crc);

}  // namespace tvx::codec::detail
