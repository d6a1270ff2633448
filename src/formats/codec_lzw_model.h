// The dictionary method's model, shared by its decoder and its compressor so
// that both make the same entries, ages, widths and mode switches.
//
// Codes: a literal byte b is -(b + 1), an entry is 1 ... 7935, the end is 0.
#pragma once

#include <algorithm>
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
//
// An entry's prefix and suffix lie side by side, three bytes an entry, so
// that a step of a chain walk reads one record; a prefix that is an entry
// is held as the offset of that entry's record (3 x entry), so that the walk
// goes from record to record without arithmetic. Ages are held as stamps:
// the aging scan lowers the age of every entry it passes by 1, and instead
// of writing each one it counts. An entry has been passed `lap` times (the
// scan's wraps from entry 7935 to entry 1, in 8 bits) plus once more when it
// lies at or before the scan position; its stamp is its age plus that number
// as it stood when the age was set, so that
//   age = stamp - lap - (entry <= scanPosition)   (in 8 bits)
// and the scan only reads. Entry 0 is never made: its stamp holds lap.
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
  uint8_t entries[kLzwTableSize][3];  // link (signed 16 bits: 3 x prefix, or the literal), suffix
  uint8_t stamps[kLzwTableSize];
  uint8_t ring[kRingSize];
};
static_assert(sizeof(LzwState) == 40214, "callers allocate exactly 40214 bytes");

// The fields of an entry record.
enum : unsigned { kLinkLow = 0, kLinkHigh = 1, kSuffix = 2 };
inline constexpr unsigned kRecordSize = 3;

// The link of a prefix code: the offset of its record, or the literal (or,
// in damaged data, a code above every entry, which ends a walk all the same).
inline int LinkOf(int prefix) { return prefix > 0 ? prefix * int(kRecordSize) : prefix; }

inline unsigned LzwLoad16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
inline void LzwStore16(uint8_t* p, unsigned v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline int Prefix(const LzwState& s, unsigned entry) {
  const int link = int16_t(uint16_t(LzwLoad16(s.entries[entry] + kLinkLow)));
  return link > 0 ? link / int(kRecordSize) : link;
}
inline unsigned Suffix(const LzwState& s, unsigned entry) { return s.entries[entry][kSuffix]; }
// The age of an entry, from its stamp.
inline unsigned Age(const LzwState& s, unsigned entry) {
  return uint8_t(s.stamps[entry] - s.stamps[0] - (entry <= LzwLoad16(s.scanPosition)));
}

// The control values of the model, held in locals while a call runs.
struct LzwModel {
  unsigned width = 1;
  unsigned threshold = 2;
  bool literalMode = true;
  unsigned highest = 0;
  unsigned scanPosition = 1;
  unsigned lap = 0;  // the aging scan's wraps, in 8 bits
  unsigned stringCount = 0;
  unsigned ringPosition = 0;

  void Load(const LzwState& s) {
    width = s.width;
    threshold = LzwLoad16(s.threshold);
    literalMode = s.literalMode != 0;
    highest = LzwLoad16(s.highest);
    scanPosition = LzwLoad16(s.scanPosition);
    lap = s.stamps[0];
    stringCount = LzwLoad16(s.stringCount);
    ringPosition = LzwLoad16(s.ringPosition);
  }
  void Store(LzwState& s) const {
    s.width = uint8_t(width);
    LzwStore16(s.threshold, threshold);
    s.literalMode = literalMode;
    LzwStore16(s.highest, highest);
    LzwStore16(s.scanPosition, scanPosition);
    s.stamps[0] = uint8_t(lap);
    LzwStore16(s.stringCount, stringCount);
    LzwStore16(s.ringPosition, ringPosition);
  }

  // Threshold for the current width and mode, in 16 bits.
  unsigned ThresholdForWidth() const {
    return uint16_t((1u << width) - (literalMode ? 0 : 256));
  }

  // The stamp that gives `entry` the age `age` now.
  uint8_t Stamp(unsigned entry, unsigned age) const { return uint8_t(age + lap + (entry <= scanPosition)); }

  // The dictionary is full: pick the entry to reuse. The scan advances from
  // the entry after its position, ageing every entry it passes (0 becomes
  // 255), until an age reaches 0 or it is back where it started, and picks
  // the first entry it met with the lowest age.
  //
  // An age of 1 ends the scan, so the pick is the first 0 before it if there
  // is one, else that 1; only a scan that goes all the way round has to
  // compare ages. Passing entries only moves the position (and the lap, at
  // the wrap): the stamps stay as they are.
  [[gnu::noinline]] unsigned AgingScan(const LzwState& s) {
    const unsigned start = scanPosition;
    unsigned chosen = 0;
    bool zeroSeen = false;
    // The ages met: up to the last entry stamp - lap, after the wrap
    // stamp - lap - 1 (those entries lie at or before the start).
    unsigned pos = start + 1, limit = kLzwMaxEntry, passes = lap;
    for (int round = 0; round < 2; ++round) {
      while (pos <= limit) {
        const unsigned lanes = std::min(limit + 1 - pos, 8u);
        const unsigned hit = FirstAgeAtMostOne(s, pos, passes, lanes);
        if (hit == lanes) {
          pos += lanes;
          continue;
        }
        pos += hit;
        if (uint8_t(s.stamps[pos] - passes) == 1) {
          scanPosition = pos;
          lap = uint8_t(lap + round);
          return zeroSeen ? chosen : pos;
        }
        if (!zeroSeen) {
          zeroSeen = true;
          chosen = pos;
        }
        ++pos;
      }
      pos = 1;
      limit = start;
      passes = lap + 1;
    }
    // All the way round: every entry passed once more.
    lap = uint8_t(lap + 1);
    if (zeroSeen) return chosen;
    // Every age was 2 or more: the first of the lowest, in the scan's order.
    unsigned best = 256;
    for (unsigned i = 0, e = start; i < kLzwMaxEntry; ++i) {
      e = e == kLzwMaxEntry ? 1 : e + 1;
      const unsigned age = uint8_t(s.stamps[e] - (lap - 1) - (e <= start));
      if (age < best) {
        best = age;
        chosen = e;
      }
    }
    return chosen;
  }

  // The aging scan when it stops within the eight entries after the scan
  // position, at an entry aged 1 with none aged 0 before it (most scans);
  // else 0, and AgingScan does it.
  unsigned QuickScan(const LzwState& s) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const unsigned pos = scanPosition + 1;
    if (pos + 8 > kLzwTableSize) return 0;
    uint64_t w;
    std::memcpy(&w, s.stamps + pos, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    const uint64_t p = kOnes * (lap & 0xFF);
    const uint64_t ages = ((w | kHigh) - (p & ~kHigh)) ^ ((w ^ ~p) & kHigh);  // bytewise w - lap
    const uint64_t t = ages & ~kOnes;
    const uint64_t low = (t - kOnes) & ~t & kHigh;  // lowest flag: the first age 0 or 1
    if (low == 0) return 0;
    const unsigned at = unsigned(std::countr_zero(low)) >> 3;
    if (((ages >> (8 * at)) & 0xFF) != 1) return 0;
    scanPosition = pos + at;
    return scanPosition;
  }

  // Of the `lanes` (1 ... 8) entries from `pos`, whose ages are their
  // stamps less `passes`, the index of the first aged 0 or 1, else `lanes`.
  // Eight stamps a step and no branch: most scans stop within eight
  // entries, at a place no branch predicts.
  static unsigned FirstAgeAtMostOne(const LzwState& s, unsigned pos, unsigned passes, unsigned lanes) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    uint64_t w = 0;
    if (pos + 8 <= kLzwTableSize) {
      std::memcpy(&w, s.stamps + pos, 8);
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    } else {
      for (unsigned i = 0; i < lanes; ++i) w |= uint64_t(s.stamps[pos + i]) << (8 * i);
    }
    // Bytewise w - passes, then the first byte that is 0 once its bit 0 is
    // cleared (the lowest flag of the zero-byte test is exact).
    const uint64_t p = kOnes * (passes & 0xFF);
    const uint64_t ages = ((w | kHigh) - (p & ~kHigh)) ^ ((w ^ ~p) & kHigh);
    const uint64_t t = ages & ~kOnes;
    uint64_t zero = (t - kOnes) & ~t & kHigh;
    if (lanes < 8) zero |= uint64_t(0x80) << (8 * lanes);
    return zero ? std::min(unsigned(std::countr_zero(zero)) >> 3, lanes) : lanes;
  }

  // After the code `code` (not the first of the stream) has been expanded:
  // ring, mode, and the new entry (previous code + first byte of this
  // string). Returns the entry made; beforeAssign(entry) runs while the
  // entry still holds its old prefix and suffix.
  template <typename BeforeAssign>
  [[gnu::always_inline]] unsigned Update(LzwState& s, int code, int previous, unsigned firstByte,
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
      entry = QuickScan(s);
      if (entry == 0) entry = AgingScan(s);
    } else {
      entry = ++highest;
      if (highest >= threshold) {
        ++width;
        threshold = ThresholdForWidth();
      }
    }
    beforeAssign(entry);
    LzwStore16(s.entries[entry] + kLinkLow, uint16_t(int16_t(LinkOf(previous))));
    s.entries[entry][kSuffix] = uint8_t(firstByte);
    s.stamps[entry] = Stamp(entry, 2);
    return entry;
  }
};

inline void ResetLzwState(LzwState& s) {
  std::memset(&s, 0, sizeof s);
  LzwModel().Store(s);
}

}  // namespace tvx::codec::detail
