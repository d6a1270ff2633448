// Dictionary method decoder: LZW with variable code width, a literal-bit mode
// that follows the share of string codes, reuse of entries by age when the
// dictionary is full, and the repeat layer as the last stage.
//
// The decoder is resumable. A byte whose bits are only partly read is not
// reported as consumed: the caller hands it over again and the state keeps
// the bit position in it. A code cut off by the end of the input is kept in
// the state (its bits so far and the bits still needed).
//
// Most codes are decoded by a tight loop that runs while whole codes are
// available and each string can go straight to the output; the general
// step machine handles everything else and every suspension.
#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/codec.h"
#include "formats/codec_lzw_model.h"

namespace tvx::codec {
namespace {

using namespace detail;

// The resume points of the step machine: where a call that returns 0 stops,
// what the next call waits for there, and where it goes on.
enum : unsigned {
  // The start of a step: no code begun, the stack empty. Runs the fast loop
  // when it may, else reads the code whole when its bits are there, else
  // goes on bit by bit -> kBeforeSelector (literal-bit mode) or kBeforeCode.
  kStepStart = 0,
  kBeforeSelector = 1,  // waits for the selector bit -> kBeforeCode (8 bits after a 0, width bits after a 1)
  // Waits for the bits of a code (`current` holds those read, `bitsNeeded`
  // the rest): kBeforeCode before the first, kCodeNeedsByte while a whole
  // further byte is needed, kCodeNeedsPart for the last part of one. A full
  // code is expanded onto the stack, the model updated -> kPopping; the end
  // code ends the stream.
  kBeforeCode = 2,
  kCodeNeedsByte = 5,
  kCodeNeedsPart = 6,
  // The stack holds stackCount bytes of the string: waits for output space
  // while they pass the repeat layer -> kStepStart when the stack is empty,
  // kRepeating at a count after the repeat marker.
  kPopping = 3,
  kRepeating = 4,  // waits for output space for the repeatCount copies of the last byte -> kPopping
  kFinished = 7,   // the stream has ended: every further call returns 1 and takes nothing
};

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline void StoreWord(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// A string expanded onto the pending-string stack. It ends at the stack's
// end (its n bytes start at stack[size - n]). The chain yields it
// backwards; bytes are gathered eight at a time in a register and stored as
// whole words, so a copy to the output reads them back in store order. The
// first n % 8 bytes are also kept in `head`, first byte lowest.
struct Expanded {
  unsigned n = 0;
  unsigned last = 0;     // the last byte
  unsigned first = 0;    // the first byte, or 0xFFFF (-1) for an unknown code
  uint64_t head = 0;
  unsigned headLength = 0;
  bool marker = false;   // holds a repeat marker
};

inline bool HasMarker(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint64_t t = w ^ (kOnes * kRepeatMarker);
  return ((t - kOnes) & ~t & kHigh) != 0;
}

[[gnu::always_inline]] inline Expanded Expand(LzwState& s, unsigned highest, int code) {
  Expanded e;
  uint8_t* const top = s.stack + kLzwStackSize;
  uint8_t* words = top;
  uint64_t acc = 0, markers = 0;
  unsigned pending = 0;
  bool room = true;
  // Literals and entries take the same path: a literal is a chain of no
  // entries; a code above the highest entry counts as a chain that does not
  // end in a literal.
  int c = code > 0 && unsigned(code) > highest ? 0 : code;
  const unsigned lastOfEntry = s.suffix[c > 0 ? c : 0];
  e.last = c > 0 ? lastOfEntry : c < 0 ? unsigned(-c - 1) : 0xFFu;
  while (unsigned(c - 1) < kLzwMaxEntry) {
    s.age[c] = 4;
    acc = acc << 8 | s.suffix[c];
    c = Prefix(s, unsigned(c));
    if (++pending == 8) {
      words -= 8;
      StoreWord(words, acc);
      markers |= HasMarker(acc);
      acc = 0;
      pending = 0;
      if (words == s.stack) {  // the stack is full
        room = false;
        break;
      }
    }
  }
  // The first byte; 0xFFFF (-1) for a chain that does not end in a literal
  // (damaged data), which expands with the byte 0xFF.
  e.first = c < 0 && room ? unsigned(-c - 1) : 0xFFFFu;
  if (room) {
    acc = acc << 8 | (e.first & 0xFF);
    ++pending;
  }
  if (pending == 8) {
    words -= 8;
    StoreWord(words, acc);
    markers |= HasMarker(acc);
    acc = 0;
    pending = 0;
  } else if (pending) {
    StoreWord(words - 8, acc << (64 - 8 * pending));
    markers |= HasMarker(acc);
  }
  e.head = acc;
  e.headLength = pending;
  e.n = unsigned(top - words) + pending;
  e.marker = markers != 0;
  return e;
}

// Writes an expanded string to out, which has room for n + 8 bytes.
inline void WriteOut(uint8_t* out, const LzwState& s, const Expanded& e) {
  StoreWord(out, e.head);
  out += e.headLength;
  const uint8_t* const top = s.stack + kLzwStackSize;
  for (const uint8_t* w = top - (e.n - e.headLength); w != top; w += 8, out += 8)
    std::memcpy(out, w, 8);
}

enum class FastEnd { kSlow, kPending, kEndCode };

// The fast loop, entered at a step start with no repeat marker pending. It
// runs while 8 input bytes remain for a full refill (so every code is whole)
// and 9 bytes of output space remain, and writes each string straight to
// the output. It leaves before a code when input or space runs short
// (kSlow: the machine reads that code), after expanding a string that holds
// the repeat marker or does not fit the space with 8 bytes to spare
// (kPending: the string's n bytes are on the stack, the machine pops them at
// kPopping), or at the end code (kEndCode). The model is updated exactly as
// the machine does.
[[gnu::noinline]] FastEnd DecodeFast(LzwState& s, LzwModel& model, uint64_t& bbRef, unsigned& bcRef,
                   const uint8_t*& ipRef, const uint8_t* ie, uint8_t*& opRef, uint8_t* oe,
                   int& previousRef, unsigned& firstByte, unsigned& lastByte, unsigned& n) {
  LzwModel m = model;
  uint64_t bb = bbRef;
  unsigned bc = bcRef;
  const uint8_t* ip = ipRef;
  uint8_t* op = opRef;
  uint8_t* const opStart = op;
  int previous = previousRef;
  FastEnd result = FastEnd::kSlow;
  while (ie - ip >= 8 && oe - op >= 9) {
    // Topping up on every code is cheaper than a branch that is hard to predict.
    bb |= Load64(ip) << bc;
    ip += (63 - bc) >> 3;
    bc |= 56;
    int code;
    if (m.literalMode) {
      const unsigned selector = unsigned(bb & 1);
      const unsigned bits = selector ? m.width : 8;
      const unsigned v = unsigned(bb >> 1) & ((1u << bits) - 1);
      bb >>= 1 + bits;
      bc -= 1 + bits;
      code = selector ? int(v) : -int(v) - 1;
    } else {
      code = int(unsigned(bb) & ((1u << m.width) - 1)) - 256;
      bb >>= m.width;
      bc -= m.width;
    }
    if (code == 0) {
      result = FastEnd::kEndCode;
      break;
    }
    const Expanded e = Expand(s, m.highest, code);
    firstByte = e.first;
    if (previous != 0) m.Update(s, code, previous, e.first & 0xFF, [](unsigned) {});
    previous = code;
    if (e.marker || size_t(oe - op) < e.n + 8) {
      n = e.n;
      result = FastEnd::kPending;
      break;
    }
    WriteOut(op, s, e);
    op += e.n;
  }
  if (op != opStart) lastByte = op[-1];
  model = m;
  bbRef = bb;
  bcRef = bc;
  ipRef = ip;
  opRef = op;
  previousRef = previous;
  return result;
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
        if (!repeatFlag) {
          FastEnd end = DecodeFast(s, m, bb, bc, ip, ie, op, oe, previous, firstByte, lastByte, n);
          if (end == FastEnd::kEndCode) goto end_code;
          if (end == FastEnd::kPending) {
            point = kPopping;
            break;
          }
          if (op == oe) goto suspend;
        }
        if (bc < 14) refill();
        if (bc >= 14) {  // the whole code is here
          if (m.literalMode) {
            selector = unsigned(bb & 1);
            const unsigned bits = selector ? m.width : 8;
            current = unsigned(bb >> 1) & ((1u << bits) - 1);
            bb >>= 1 + bits;
            bc -= 1 + bits;
          } else {
            selector = 1;
            current = unsigned(bb) & ((1u << m.width) - 1);
            bb >>= m.width;
            bc -= m.width;
          }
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
      }
      have_code: {
        int code;
        if (!m.literalMode) code = int(current) - 256;
        else code = selector ? int(current) : -int(current) - 1;
        if (code == 0) goto end_code;
        const Expanded e = Expand(s, m.highest, code);
        firstByte = e.first;
        n = e.n;
        if (previous != 0) m.Update(s, code, previous, e.first & 0xFF, [](unsigned) {});
        previous = code;
        point = kPopping;
        [[fallthrough]];
      }
      case kPopping:
        // Through the repeat layer, one byte at a time.
        while (n > 0) {
          if (op == oe) goto suspend;
          unsigned byte = s.stack[kLzwStackSize - n];
          --n;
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

end_code:  // the whole input counts as consumed
  finished = true;
  ip = ie;
  bc = 0;
  startByteTaken = true;
  goto leave;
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
