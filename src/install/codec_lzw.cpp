// Dictionary method decoder: LZW with variable code width, a literal-bit mode
// that follows the share of string codes, reuse of entries by age when the
// dictionary is full, and the repeat layer as the last stage.
//
// The decoder is resumable. A byte whose bits are only partly read is not
// reported as consumed: the caller hands it over again and the state keeps
// the bit position in it. A code cut off by the end of the input is kept in
// the state (its bits so far and the bits still needed).
#include <algorithm>
#include <bit>
#include <cstring>

#include "install/codec.h"
#include "install/codec_lzw_model.h"

namespace tvx::codec {
namespace {

using namespace detail;

// Resume points.
enum : unsigned {
  kStepStart = 0,
  kBeforeSelector = 1,
  kBeforeCode = 2,
  kPopping = 3,
  kRepeating = 4,
  kCodeNeedsByte = 5,
  kCodeNeedsPart = 6,
  kFinished = 7,
};

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

}  // namespace

uint16_t AgingLzwStateSize() { return sizeof(LzwState); }

void AgingLzwInit(void* state) { ResetLzwState(*static_cast<LzwState*>(state)); }

int AgingLzwDecode(const uint8_t* in, uint16_t& inCount, uint8_t* out, uint16_t& outCount,
                   void* state, bool finalChunk) {
  auto& s = *static_cast<LzwState*>(state);
  const uint8_t* ip = in;
  const uint8_t* const ie = in + inCount;
  uint8_t* op = out;
  uint8_t* const oe = out + outCount;

  unsigned point = LzwLoad16(s.resume);
  if (point == kFinished) {
    inCount = 0;
    outCount = 0;
    return 1;
  }

  LzwModel m;
  m.Load(s);
  unsigned firstByte = LzwLoad16(s.firstByte);
  int previous = int16_t(uint16_t(LzwLoad16(s.previous)));
  unsigned current = LzwLoad16(s.current);  // code bits read so far
  unsigned n = LzwLoad16(s.stackCount);
  bool repeatFlag = LzwLoad16(s.repeatFlag) != 0;
  unsigned repeatCount = LzwLoad16(s.repeatCount);
  unsigned lastByte = LzwLoad16(s.lastByte);
  unsigned selector = LzwLoad16(s.selector);
  unsigned needed = LzwLoad16(s.bitsNeeded);
  const unsigned startBit = LzwLoad16(s.bitPosition) & 7;

  // Bit reader over the input; bits above bc are clear or are the stream's
  // next bits, so byte-wise and 8-byte refills can be mixed.
  uint64_t bb = 0;
  unsigned bc = 0;
  bool startByteTaken = false;
  if (startBit != 0 && ip < ie) {
    bb = *ip++ >> startBit;
    bc = 8 - startBit;
    startByteTaken = true;
  }
  auto refill = [&] {
    if (ie - ip >= 8) {
      bb |= Load64(ip) << bc;
      ip += (63 - bc) >> 3;
      bc |= 56;
    } else {
      while (bc <= 56 && ip < ie) {
        bb |= uint64_t(*ip++) << bc;
        bc += 8;
      }
    }
  };

  bool finished = false;
  for (;;) {
    switch (point) {
      case kStepStart:
        if (op == oe) goto suspend;
        if (bc < 14) refill();
        if (bc >= 14) {  // the whole code is here
          unsigned v;
          if (m.literalMode) {
            selector = unsigned(bb & 1);
            if (selector) {
              v = unsigned(bb >> 1) & ((1u << m.width) - 1);
              bb >>= 1 + m.width;
              bc -= 1 + m.width;
            } else {
              v = unsigned(bb >> 1) & 0xFF;
              bb >>= 9;
              bc -= 9;
            }
          } else {
            selector = 1;
            v = unsigned(bb) & ((1u << m.width) - 1);
            bb >>= m.width;
            bc -= m.width;
          }
          current = v;
          needed = 0;
          goto have_code;
        }
        if (m.literalMode) {
          point = kBeforeSelector;
        } else {
          selector = 1;
          needed = m.width;
          current = 0;
          point = kBeforeCode;
          break;
        }
        [[fallthrough]];
      case kBeforeSelector:
        if (bc == 0) {
          refill();
          if (bc == 0) goto need_input;
        }
        selector = unsigned(bb & 1);
        bb >>= 1;
        --bc;
        needed = selector ? m.width : 8;
        current = 0;
        point = kBeforeCode;
        [[fallthrough]];
      case kBeforeCode:
      case kCodeNeedsByte:
      case kCodeNeedsPart: {
        const unsigned total = selector ? m.width : 8;
        while (needed > 0) {
          if (bc == 0) {
            refill();
            if (bc == 0) {
              point = needed == total ? kBeforeCode : needed >= 8 ? kCodeNeedsByte : kCodeNeedsPart;
              goto need_input;
            }
          }
          unsigned take = std::min(needed, bc);
          current |= unsigned(bb & ((1u << take) - 1)) << (total - needed);
          bb >>= take;
          bc -= take;
          needed -= take;
        }
        [[fallthrough]];
      }
      have_code: {
        int code;
        if (!m.literalMode) code = int(current) - 256;
        else code = selector ? int(current) : -int(current) - 1;
        if (code == 0) {
          finished = true;
          ip = ie;
          bc = 0;
          startByteTaken = true;
          goto leave;
        }
        // Expand onto the pending-string stack; its top is the first byte.
        n = 0;
        if (code > 0 && unsigned(code) <= m.highest) {
          int c = code;
          while (c > 0 && unsigned(c) <= kLzwMaxEntry && n < kLzwStackSize) {
            s.age[c] = 4;
            s.stack[n++] = s.suffix[c];
            c = Prefix(s, unsigned(c));
          }
          if (c < 0 && n < kLzwStackSize) {
            firstByte = unsigned(-c - 1);
            s.stack[n++] = uint8_t(firstByte);
          } else {  // a chain that does not end in a literal: damaged data
            if (n < kLzwStackSize) s.stack[n++] = 0xFF;
            firstByte = 0xFFFF;
          }
        } else if (code < 0) {
          firstByte = unsigned(-code - 1);
          s.stack[n++] = uint8_t(firstByte);
        } else {
          s.stack[n++] = 0xFF;
          firstByte = 0xFFFF;  // -1
        }
        if (previous != 0) m.Update(s, code, previous, firstByte & 0xFF, [](unsigned) {});
        previous = code;
        point = kPopping;
        [[fallthrough]];
      }
      case kPopping:
        while (n > 0) {
          if (op == oe) goto suspend;
          unsigned byte = s.stack[--n];
          if (repeatFlag) {
            repeatFlag = false;
            if (byte == 0) {
              *op++ = kRepeatMarker;
              continue;
            }
            repeatCount = byte - 1;
            point = kRepeating;
            goto repeating;
          }
          if (byte == kRepeatMarker) {
            repeatFlag = true;
          } else {
            *op++ = uint8_t(byte);
            lastByte = byte;
          }
        }
        point = kStepStart;
        break;
      case kRepeating:
      repeating : {
        size_t count = std::min<size_t>(repeatCount, size_t(oe - op));
        std::memset(op, int(lastByte & 0xFF), count);
        op += count;
        repeatCount -= unsigned(count);
        if (repeatCount > 0) goto suspend;
        point = kPopping;
        break;
      }
      default:
        finished = true;
        goto leave;
    }
  }

need_input:
  if (finalChunk) finished = true;
suspend:
leave : {
  // Bits consumed since the first bit of `in`; a partly read byte stays
  // unconsumed and its bit position is kept.
  size_t used = startBit != 0 && !startByteTaken ? startBit : size_t(ip - in) * 8 - bc;
  inCount = uint16_t(used >> 3);
  outCount = uint16_t(op - out);
  m.Store(s);
  LzwStore16(s.firstByte, firstByte);
  LzwStore16(s.previous, uint16_t(int16_t(previous)));
  LzwStore16(s.current, current);
  LzwStore16(s.stackCount, n);
  LzwStore16(s.repeatFlag, repeatFlag);
  LzwStore16(s.repeatCount, repeatCount);
  LzwStore16(s.lastByte, lastByte);
  LzwStore16(s.bitPosition, unsigned(used & 7));
  LzwStore16(s.selector, selector);
  LzwStore16(s.bitsNeeded, needed);
  LzwStore16(s.resume, finished ? unsigned(kFinished) : point);
  return finished ? 1 : 0;
}
}

}  // namespace tvx::codec
