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
#include <cstddef>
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

// A string expanded onto the pending-string stack: its n bytes end at the
// stack's end, the first at stack[kLzwStackSize - n].
struct Expanded {
  unsigned n = 0;
  unsigned first = 0;   // the first byte, or 0xFFFF (-1) for a chain that ends in no literal
  bool marker = false;  // holds a repeat marker
};

// Walks the chain of `code`: each entry on it gets the age 4 and gives its
// suffix, pushed from the stack's end downwards, until a literal ends the
// chain. A literal is a chain of no entries; a code above the highest entry
// counts as a chain that does not end in a literal (damaged data) and
// expands to the byte 0xFF, as does any such chain.
[[gnu::always_inline]] inline Expanded Expand(LzwState& s, const LzwModel& m, int code) {
  Expanded e;
  uint8_t* const top = s.stack + kLzwStackSize;
  uint8_t* p = top;
  const uint8_t* const records = &s.entries[0][0];
  // Pointer-wide, so that the next record's address needs no arithmetic.
  ptrdiff_t link = code > 0 && unsigned(code) > m.highest ? 0 : LinkOf(code);
  // The age-4 stamp is 4 + lap, one more at or before the scan position.
  const unsigned touched = 4 + m.lap;
  const size_t scanLink = m.scanPosition * kRecordSize;
  unsigned markers = 0;
  while (size_t(link - kRecordSize) <= (kLzwMaxEntry - 1) * kRecordSize) {
    const uint8_t* const record = records + link;
    const unsigned suffix = record[kSuffix];
    s.stamps[size_t(link) / kRecordSize] = uint8_t(touched + (size_t(link) <= scanLink));
    *--p = uint8_t(suffix);
    markers |= suffix == kRepeatMarker;
    int16_t next;
    std::memcpy(&next, record + kLinkLow, 2);
    if constexpr (std::endian::native == std::endian::big) next = int16_t(__builtin_bswap16(uint16_t(next)));
    link = next;
    if (p == s.stack) break;  // a chain as long as the stack (damaged data)
  }
  const bool room = p != s.stack;
  e.first = link < 0 && room ? unsigned(~link) : 0xFFFFu;
  if (room) {
    *--p = uint8_t(e.first);
    markers |= uint8_t(e.first) == kRepeatMarker;
  }
  e.n = unsigned(top - p);
  e.marker = markers != 0;
  return e;
}

// Copies a string without repeat markers from the stack to out, which has
// room for n + 16 bytes, 16 bytes a step; it reads up to 15 bytes past the
// stack's end, which lie within the state block (the tables follow).
inline void CopyOut(uint8_t* out, const LzwState& s, unsigned n) {
  const uint8_t* from = reinterpret_cast<const uint8_t*>(&s) + offsetof(LzwState, stack) + kLzwStackSize - n;
  for (unsigned i = 0; i < n; i += 16) std::memcpy(out + i, from + i, 16);
}

// The repeat layer. Passes the n bytes still on the stack through it into
// [op, oe), with a count after a marker first when one is pending, until
// they are all used or the output is full; n and repeatCount say what is
// left. Returns false when it stopped for room.
struct RepeatLayer {
  bool flag = false;      // a marker was the last byte: the next is its count
  unsigned count = 0;     // copies of `last` still to write
  unsigned last = 0;      // the last byte written as itself

  bool Pop(const LzwState& s, unsigned& n, uint8_t*& op, uint8_t* oe) {
    for (;;) {
      if (count > 0) {
        const size_t k = std::min<size_t>(count, size_t(oe - op));
        std::memset(op, int(last & 0xFF), k);
        op += k;
        count -= unsigned(k);
        if (count > 0) return false;
      }
      if (n == 0) return true;
      if (op == oe) return false;
      const unsigned byte = s.stack[kLzwStackSize - n];
      --n;
      if (flag) {
        flag = false;
        if (byte == 0) *op++ = kRepeatMarker;
        else count = byte - 1;
      } else if (byte == kRepeatMarker) {
        flag = true;
      } else {
        *op++ = uint8_t(byte);
        last = byte;
      }
    }
  }
};

enum class FastEnd { kSlow, kPending, kEndCode };

// The fast loop, entered at a step start with the stack empty. It runs
// while 8 input bytes remain for a full refill (so every code is whole) and
// 9 bytes of output space remain. Each string goes straight to the output:
// a literal written as it is and a longer string copied from the stack when
// neither holds a repeat marker nor follows a pending one, else passed
// through the repeat layer when the space left takes anything the string
// can become (255 bytes a byte). It leaves before a code when input or space
// runs short (kSlow: the machine reads that code), after expanding a string
// that it cannot write (kPending: its n bytes are on the stack, the machine
// pops them at kPopping), or at the end code (kEndCode). The model is
// updated exactly as the machine does.
struct FastLoop {
  LzwModel m;
  uint64_t bb;
  unsigned bc;
  const uint8_t* ip;
  uint8_t* op;
  int previous;
  unsigned firstByte;
  RepeatLayer repeat;
};

[[gnu::noinline]] FastEnd DecodeFast(LzwState& s, FastLoop& io, const uint8_t* ie, uint8_t* oe, unsigned& n) {
  // Locals, so that they stay in registers; written back at the end.
  LzwModel m = io.m;
  uint64_t bb = io.bb;
  unsigned bc = io.bc;
  const uint8_t* ip = io.ip;
  uint8_t* op = io.op;
  int previous = io.previous;
  unsigned firstByte = io.firstByte;
  bool flag = io.repeat.flag;  // the repeat layer's: a marker waits for its count
  bool lastIsOutput = false;   // the layer's last byte is op[-1], from a copied string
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
    if (code < 0 && !flag && code != -int(kRepeatMarker) - 1) {
      // A literal other than the marker: straight out.
      firstByte = unsigned(~code);
      if (previous != 0) m.Update(s, code, previous, firstByte, [](unsigned) {});
      previous = code;
      *op++ = uint8_t(firstByte);
      lastIsOutput = true;
      continue;
    }
    const Expanded e = Expand(s, m, code);
    firstByte = e.first;
    if (previous != 0) m.Update(s, code, previous, e.first & 0xFF, [](unsigned) {});
    previous = code;
    const size_t space = size_t(oe - op);
    if (!e.marker && !flag && space >= e.n + 16) {
      CopyOut(op, s, e.n);
      op += e.n;
      lastIsOutput = true;
      continue;
    }
    if (lastIsOutput) io.repeat.last = op[-1];
    lastIsOutput = false;
    io.repeat.flag = flag;
    unsigned left = e.n;
    const bool done = space >= size_t(e.n) * 255 && io.repeat.Pop(s, left, op, oe);
    flag = io.repeat.flag;
    if (!done) {
      n = left;
      result = FastEnd::kPending;
      break;
    }
  }
  if (lastIsOutput) io.repeat.last = op[-1];
  io.repeat.flag = flag;
  io.m = m;
  io.bb = bb;
  io.bc = bc;
  io.ip = ip;
  io.op = op;
  io.previous = previous;
  io.firstByte = firstByte;
  return result;
}

}  // namespace

uint16_t AgingLzwStateSize() { return sizeof(LzwState); }

void AgingLzwInit(void* state) { ResetLzwState(*static_cast<LzwState*>(state)); }

int AgingLzwDecode(const uint8_t* in, uint16_t& inCount, uint8_t* out, uint16_t& outCount,
                   void* state, bool finalChunk) {
  auto& s = *static_cast<LzwState*>(state);
  const uint8_t* const ie = in + inCount;
  uint8_t* const oe = out + outCount;

  unsigned point = LzwLoad16(s.resume);
  if (point == kFinished) {
    inCount = 0;
    outCount = 0;
    return 1;
  }

  // The values the fast loop shares with the machine, and the machine's own.
  FastLoop f;
  f.m.Load(s);
  f.ip = in;
  f.op = out;
  f.firstByte = LzwLoad16(s.firstByte);
  f.previous = int16_t(uint16_t(LzwLoad16(s.previous)));
  f.repeat.flag = LzwLoad16(s.repeatFlag) != 0;
  f.repeat.count = LzwLoad16(s.repeatCount);
  f.repeat.last = LzwLoad16(s.lastByte);
  LzwModel& m = f.m;
  uint64_t& bb = f.bb;
  unsigned& bc = f.bc;
  const uint8_t*& ip = f.ip;
  uint8_t*& op = f.op;
  unsigned current = LzwLoad16(s.current);  // code bits read so far
  unsigned n = LzwLoad16(s.stackCount);
  unsigned selector = LzwLoad16(s.selector);
  unsigned needed = LzwLoad16(s.bitsNeeded);
  const unsigned startBit = LzwLoad16(s.bitPosition) & 7;

  // Bit reader over the input; bits above bc are clear or are the stream's
  // next bits, so byte-wise and 8-byte refills can be mixed.
  bb = 0;
  bc = 0;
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
      case kStepStart: {
        if (op == oe) goto suspend;
        const FastEnd end = DecodeFast(s, f, ie, oe, n);
        if (end == FastEnd::kEndCode) goto end_code;
        if (end == FastEnd::kPending) {
          point = kPopping;
          break;
        }
        if (op == oe) goto suspend;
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
        const Expanded e = Expand(s, m, code);
        f.firstByte = e.first;
        n = e.n;
        if (f.previous != 0) m.Update(s, code, f.previous, e.first & 0xFF, [](unsigned) {});
        f.previous = code;
        point = kPopping;
        [[fallthrough]];
      }
      case kPopping:
      case kRepeating:
        if (!f.repeat.Pop(s, n, op, oe)) {
          point = f.repeat.count > 0 ? kRepeating : kPopping;
          goto suspend;
        }
        point = kStepStart;
        break;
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
  LzwStore16(s.firstByte, f.firstByte);
  LzwStore16(s.previous, uint16_t(int16_t(f.previous)));
  LzwStore16(s.current, current);
  LzwStore16(s.stackCount, n);
  LzwStore16(s.repeatFlag, f.repeat.flag);
  LzwStore16(s.repeatCount, f.repeat.count);
  LzwStore16(s.lastByte, f.repeat.last);
  LzwStore16(s.bitPosition, unsigned(used & 7));
  LzwStore16(s.selector, selector);
  LzwStore16(s.bitsNeeded, needed);
  LzwStore16(s.resume, finished ? unsigned(kFinished) : point);
  return finished ? 1 : 0;
}
}

}  // namespace tvx::codec
