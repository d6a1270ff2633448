// The dictionary method's model, shared by its decoder and its compressor so
// that both make the same entries, ages, widths and mode switches.
//
// Codes: a literal byte b is -(b + 1), an entry is 1 ... 7935, the end is 0.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tvx::codec::detail {

inline constexpr unsigned kLzwTableSize = 7936;  // entries 1 ... 7935 (0 unused)
inline constexpr unsigned kLzwMaxEntry = 7935;
inline constexpr unsigned kLzwStackSize = 7936;
inline constexpr unsigned kRingSize = 500;
inline constexpr unsigned kLiteralModeLimit = 375;  // string codes among the last 500
inline constexpr uint8_t kRepeatMarker = 0x90;

// Byte layout of the caller's 40214-byte block; no alignment is assumed.
struct LzwState {
  uint8_t width;
  uint8_t threshold[2];
  uint8_t literalMode;
  uint8_t highest[2];
  uint8_t firstByte[2];
  uint8_t previous[2];
  uint8_t current[2];
  uint8_t scanPosition[2];
  uint8_t stackCount[2];
  uint8_t stringCount[2];
  uint8_t ringPosition[2];
  uint8_t repeatFlag[2];
  uint8_t repeatCount[2];
  uint8_t lastByte[2];
  uint8_t bitPosition[2];
  uint8_t selector[2];
  uint8_t bitsNeeded[2];
  uint8_t resume[2];
  uint8_t stack[kLzwStackSize];
  uint8_t prefix[kLzwTableSize * 2];  // signed 16-bit codes
  uint8_t suffix[kLzwTableSize];
  uint8_t age[kLzwTableSize];
  uint8_t ring[kRingSize];
};
static_assert(sizeof(LzwState) == 40214, "callers allocate exactly 40214 bytes");

inline unsigned LzwLoad16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
inline void LzwStore16(uint8_t* p, unsigned v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline int Prefix(const LzwState& s, unsigned entry) {
  return int16_t(uint16_t(LzwLoad16(s.prefix + 2 * entry)));
}

// The control values of the model, held in locals while a call runs.
struct LzwModel {
  unsigned width = 1;
  unsigned threshold = 2;
  bool literalMode = true;
  unsigned highest = 0;
  unsigned scanPosition = 1;
  unsigned stringCount = 0;
  unsigned ringPosition = 0;

  void Load(const LzwState& s) {
    width = s.width;
    threshold = LzwLoad16(s.threshold);
    literalMode = s.literalMode != 0;
    highest = LzwLoad16(s.highest);
    scanPosition = LzwLoad16(s.scanPosition);
    stringCount = LzwLoad16(s.stringCount);
    ringPosition = LzwLoad16(s.ringPosition);
  }
  void Store(LzwState& s) const {
    s.width = uint8_t(width);
    LzwStore16(s.threshold, threshold);
    s.literalMode = literalMode;
    LzwStore16(s.highest, highest);
    LzwStore16(s.scanPosition, scanPosition);
    LzwStore16(s.stringCount, stringCount);
    LzwStore16(s.ringPosition, ringPosition);
  }

  // Threshold for the current width and mode, in 16 bits.
  unsigned ThresholdForWidth() const {
    return uint16_t((1u << width) - (literalMode ? 0 : 256));
  }

  // The dictionary is full: pick the entry to reuse, the first one met with
  // the lowest age, ageing every entry passed (0 becomes 255), until an age
  // reaches 0 or the scan is back where it started.
  //
  // The scan stops at the first age of 1, so the lowest age met is the first
  // 0 before it if there is one, else that 1; only a scan that goes all the
  // way round has to compare ages.
  unsigned AgingScan(LzwState& s) {
    const unsigned start = scanPosition;
    unsigned chosen = 0;
    bool zeroSeen = false;
    // From the entry after the start to the last, then from the first
    // round to the start itself.
    unsigned pos = start + 1, limit = kLzwMaxEntry;
    for (int round = 0; round < 2; ++round) {
      if constexpr (std::endian::native == std::endian::little) {
        // Eight ages at a time while they lie in one piece.
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        while (pos + 8 <= limit + 1) {
          uint64_t w;
          std::memcpy(&w, s.age + pos, 8);
          const uint64_t t = w ^ kOnes;
          const uint64_t one = (t - kOnes) & ~t & kHigh;    // lowest flag: first age 1
          const uint64_t zero = (w - kOnes) & ~w & kHigh;   // lowest flag: first age 0
          const unsigned stop = one ? unsigned(std::countr_zero(one)) >> 3 : 8;
          const unsigned firstZero = zero ? unsigned(std::countr_zero(zero)) >> 3 : 8;
          if (!zeroSeen && firstZero < stop) {
            zeroSeen = true;
            chosen = pos + firstZero;
          }
          const uint64_t dec = stop < 7 ? kOnes & ((uint64_t(1) << (8 * (stop + 1))) - 1) : kOnes;
          w = ((w | kHigh) - dec) ^ (~w & kHigh);  // bytewise minus 1, 0 becoming 255
          std::memcpy(s.age + pos, &w, 8);
          if (stop < 8) {
            scanPosition = pos + stop;
            return zeroSeen ? chosen : pos + stop;
          }
          pos += 8;
        }
      }
      for (; pos <= limit; ++pos) {
        const unsigned a = s.age[pos];
        s.age[pos] = uint8_t(a - 1);
        if (a <= 1) {
          if (a == 1) {
            scanPosition = pos;
            return zeroSeen ? chosen : pos;
          }
          if (!zeroSeen) {
            zeroSeen = true;
            chosen = pos;
          }
        }
      }
      pos = 1;
      limit = start;
    }
    scanPosition = start;
    if (zeroSeen) return chosen;
    // Round without a 0 or a 1: every age was 2 or more and is one less now.
    unsigned best = 256;
    for (unsigned i = 0, e = start; i < kLzwMaxEntry; ++i) {
      e = e == kLzwMaxEntry ? 1 : e + 1;
      if (s.age[e] < best) {
        best = s.age[e];
        chosen = e;
      }
    }
    return chosen;
  }

  // After the code `code` (not the first of the stream) has been expanded:
  // ring, mode, and the new entry (previous code + first byte of this
  // string). Returns the entry made; beforeAssign(entry) runs while the
  // entry still holds its old prefix and suffix.
  template <typename BeforeAssign>
  unsigned Update(LzwState& s, int code, int previous, unsigned firstByte,
                  BeforeAssign&& beforeAssign) {
    const bool isString = code > 0;
    stringCount += unsigned(isString) - s.ring[ringPosition];
    s.ring[ringPosition] = isString;
    ringPosition = ringPosition == kRingSize - 1 ? 0 : ringPosition + 1;

    const bool wantLiteralMode = stringCount < kLiteralModeLimit;
    if (wantLiteralMode != literalMode) {
      literalMode = wantLiteralMode;
      threshold = ThresholdForWidth();
    }

    unsigned entry;
    if (highest == kLzwMaxEntry) {
      entry = AgingScan(s);
    } else {
      entry = ++highest;
      if (highest >= threshold) {
        ++width;
        threshold = ThresholdForWidth();
      }
    }
    beforeAssign(entry);
    LzwStore16(s.prefix + 2 * entry, uint16_t(int16_t(previous)));
    s.suffix[entry] = uint8_t(firstByte);
    s.age[entry] = 2;
    return entry;
  }
};

inline void ResetLzwState(LzwState& s) {
  std::memset(&s, 0, sizeof s);
  LzwModel().Store(s);
}

}  // namespace tvx::codec::detail
