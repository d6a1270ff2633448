// CRC-16/ARC: polynomial 0x8005 taken least significant bit first (0xA001),
// no final inversion.
//
// The portable way takes sixteen table lookups per step of sixteen bytes:
// table k holds the CRC of a byte followed by k zero bytes, so the lookups of
// one step are independent of each other. Where the processor multiplies
// without carries (x86 PCLMULQDQ), long runs are folded instead: the CRC of
// a message is its remainder modulo P(x) = x^16 + x^15 + x^2 + 1, and a
// 128-bit block followed by more data can be replaced by its two 64-bit
// halves times x^(distance) mod P, a value of under 80 bits congruent to it,
// so that four running blocks take in 64 bytes a step; what is left of them
// at the end is ordinary message bytes for the table rule.
#include <array>
#include <cstring>

#include "formats/codec.h"
#include "formats/codec_tables.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TVX_CRC_FOLDING 1
#include <immintrin.h>
#endif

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

uint16_t TableCrc(const uint8_t* data, size_t length, unsigned c) {
  const auto& t = kTables;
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

#ifdef TVX_CRC_FOLDING

// x^e mod P, as the folding multiplies by it: bit-reversed into 64 bits
// (x^d at bit 63 - d), so that a product of two such values is the product
// of the polynomials one bit too low, and e is one less than the distance.
constexpr uint64_t FoldConstant(unsigned e) {
  unsigned r = 1;
  for (unsigned i = 0; i < e; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x18005;
  }
  uint64_t c = 0;
  for (unsigned d = 0; d < 16; ++d)
    if (r >> d & 1) c |= uint64_t(1) << (63 - d);
  return c;
}

// A block's first 8 bytes (the low half) lie 64 bits further from the end
// than its last 8.
constexpr uint64_t kFold512High = FoldConstant(512 + 64 - 1), kFold512Low = FoldConstant(512 - 1);
constexpr uint64_t kFold128High = FoldConstant(128 + 64 - 1), kFold128Low = FoldConstant(128 - 1);

// Folds block x forward by the distance of the constants and adds the block
// there.
[[gnu::target("pclmul,sse2")]] inline __m128i Fold(__m128i x, __m128i constants, __m128i next) {
  const __m128i high = _mm_clmulepi64_si128(x, constants, 0x00);  // first half x its constant
  const __m128i low = _mm_clmulepi64_si128(x, constants, 0x11);   // second half x its constant
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

[[gnu::target("pclmul,sse2")]] uint16_t FoldingCrc(const uint8_t* data, size_t length, unsigned crc) {
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // The running CRC joins the first two message bytes.
  __m128i a0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(int(crc)));
  __m128i a1 = load(data + 16), a2 = load(data + 32), a3 = load(data + 48);
  data += 64;
  length -= 64;
  const __m128i by512 = _mm_set_epi64x(int64_t(kFold512Low), int64_t(kFold512High));
  while (length >= 64) {
    a0 = Fold(a0, by512, load(data));
    a1 = Fold(a1, by512, load(data + 16));
    a2 = Fold(a2, by512, load(data + 32));
    a3 = Fold(a3, by512, load(data + 48));
    data += 64;
    length -= 64;
  }
  const __m128i by128 = _mm_set_epi64x(int64_t(kFold128Low), int64_t(kFold128High));
  __m128i a = Fold(Fold(Fold(a0, by128, a1), by128, a2), by128, a3);
  while (length >= 16) {
    a = Fold(a, by128, load(data));
    data += 16;
    length -= 16;
  }
  uint8_t rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), a);
  return TableCrc(data, length, TableCrc(rest, 16, 0));
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return can;
}

#endif

}  // namespace

uint16_t detail::Crc16ByTable(const uint8_t* data, size_t length, uint16_t crc) {
  return TableCrc(data, length, crc);
}

uint16_t Crc16Update(const uint8_t* data, size_t length, uint16_t crc) {
#ifdef TVX_CRC_FOLDING
  if (length >= 256 && CanFold()) return FoldingCrc(data, length, crc);
#endif
  return TableCrc(data, length, crc);
}

}  // namespace tvx::codec
