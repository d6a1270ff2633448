// CRC-16/ARC: polynomial 0x8005 taken least significant bit first (0xA001),
// no final inversion. Sixteen table lookups per step of sixteen bytes give
// the same value as the byte-at-a-time table rule: table k holds the CRC of
// a byte followed by k zero bytes, so the lookups of one step are
// independent of each other.
#include <array>
#include <cstring>

#include "formats/codec.h"

namespace tvx::codec {
namespace {

constexpr unsigned kSlice = 16;
using CrcTables = std::array<std::array<uint16_t, 256>, kSlice>;

constexpr CrcTables MakeTables() {
  CrcTables t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
    t[0][i] = uint16_t(c);
  }
  for (unsigned s = 1; s < kSlice; ++s)
    for (unsigned i = 0; i < 256; ++i)
      t[s][i] = uint16_t((t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF]);
  return t;
}

constexpr CrcTables kTables = MakeTables();

}  // namespace

uint16_t Crc16Update(const uint8_t* data, size_t length, uint16_t crc) {
  const auto& t = kTables;
  unsigned c = crc;
  while (length >= kSlice) {
    const uint8_t* d = data;
    c = t[15][d[0] ^ (c & 0xFF)] ^ t[14][d[1] ^ (c >> 8)] ^ t[13][d[2]] ^ t[12][d[3]] ^ t[11][d[4]] ^
        t[10][d[5]] ^ t[9][d[6]] ^ t[8][d[7]] ^ t[7][d[8]] ^ t[6][d[9]] ^ t[5][d[10]] ^ t[4][d[11]] ^
        t[3][d[12]] ^ t[2][d[13]] ^ t[1][d[14]] ^ t[0][d[15]];
    data += kSlice;
    length -= kSlice;
  }
  while (length--) c = (c >> 8) ^ t[0][(c ^ *data++) & 0xFF];
  return uint16_t(c);
}

}  // namespace tvx::codec
