// The dictionary method's model, shared by its decoder and its compressor so
// that both make the same entries, ages, widths and mode switches.
//
// Codes: a literal byte b is -(b + 1), an entry is 1 ... 7935, the end is 0.
#pragma once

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
  // the lowest age, ageing every entry passed.
  unsigned AgingScan(LzwState& s) {
    unsigned best = 257, chosen = 0;
    const unsigned start = scanPosition;
    unsigned pos = start;
    do {
      pos = pos == kLzwMaxEntry ? 1 : pos + 1;
      if (s.age[pos] < best) {
        chosen = pos;
        best = s.age[pos];
      }
      if (--s.age[pos] == 0) break;
    } while (pos != start);
    scanPosition = pos;
    return chosen;
  }

  // After the code `code` (not the first of the stream) has been expanded:
  // ring, mode, and the new entry (previous code + first byte of this
  // string). Returns the entry made; beforeAssign(entry) runs while the
  // entry still holds its old prefix and suffix.
  template <typename BeforeAssign>
  unsigned Update(LzwState& s, int code, int previous, unsigned firstByte,
                  BeforeAssign&& beforeAssign) {
    if (s.ring[ringPosition]) --stringCount;
    const bool isString = code > 0;
    s.ring[ringPosition] = isString;
    if (isString) ++stringCount;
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
