// CRC-16/ARC: polynomial 0x8005 taken least significant bit first (0xA001),
// no final inversion. Eight table lookups per step of eight bytes give the
// same value as the byte-at-a-time table rule.
#include <array>
#include <cstring>

#include "formats/codec.h"

namespace tvx::codec {
namespace {

using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables MakeTables() {
  CrcTables t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
    t[0][i] = uint16_t(c);
  }
  for (unsigned s = 1; s < 8; ++s)
    for (unsigned i = 0; i < 256; ++i)
      t[s][i] = uint16_t((t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF]);
  return t;
}

constexpr CrcTables kTables = MakeTables();

}  // namespace

uint16_t Crc16Update(const uint8_t* data, size_t length, uint16_t crc) {
  const auto& t = kTables;
  unsigned c = crc;
  while (length >= 8) {
    unsigned b0 = data[0] ^ (c & 0xFF), b1 = data[1] ^ (c >> 8);
    c = t[7][b0] ^ t[6][b1] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^
        t[1][data[6]] ^ t[0][data[7]];
    data += 8;
    length -= 8;
  }
  while (length--) c = (c >> 8) ^ t[0][(c ^ *data++) & 0xFF];
  return uint16_t(c);
}

}  // namespace tvx::codec
