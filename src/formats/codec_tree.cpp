// Tree method decoder: LZ77 over an 8192-byte history, symbols coded with the
// prefix-code tree sent at the head of the stream, the high part of match
// distances with the fixed position code.
//
// The decoder is resumable. Between calls the state block holds the history
// window, the node table, the counters and at most 16 bits of the bit
// stream; everything else lives in locals while a call runs (the symbol
// lookup also in a cache of the thread, see SymbolLookup). Within a call a
// 64-bit bit buffer is refilled eagerly; on return the whole bytes it still
// holds are handed back to the caller as unconsumed, so a call only keeps
// input it has really started to read.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "formats/codec.h"
#include "formats/codec_tables.h"

namespace tvx::codec {
namespace {

using namespace detail;

// The resume points of the machine: where a call that returns 0 stops, what
// the next call waits for there, and where it goes on. pendingA and pendingB
// of the state carry what the point needs.
enum : uint8_t {
  // Header, a byte at a time.
  kAtStart = 0,      // waits for the low byte of N -> kAtCountHigh
  kAtCountHigh = 1,  // waits for the high byte of N; N outside 2 ... 629 ends the stream -> kAtWidth
  kAtWidth = 2,      // waits for the width W -> kInNodeTable
  // The rest of the node table: pendingA is the entry being read, pendingB
  // its bits so far (their count and W in the window's first bytes). When
  // the table is complete, the window is filled with spaces -> kInSymbol.
  kInNodeTable = 3,
  // Symbols. pendingA is the node reached so far (the root, N - 2, between
  // symbols); waits for input between two symbol bits. A literal is written
  // and stays here (-> kAfterFullLiteral when it filled the buffer); the end
  // symbol, or a symbol above 314, ends the stream; a length goes on to
  // kInPositionCode with the match length in pendingA.
  kInSymbol = 4,
  kAfterFullLiteral = 5,  // waits for output space -> kInSymbol at the root
  // A whole match is known (length pendingA, distance pendingB); waits for
  // more output space than its length -> copies it, kInSymbol. A buffer that
  // is too small even when empty takes what fits, the rest stays pending.
  kMatchPending = 6,
  // Waits for the byte that completes the 8 bits peeked for the position
  // code (on the final chunk the missing bits read as 0) -> kInLowBits with
  // the high part in pendingB.
  kInPositionCode = 7,
  kInLowBits = 8,  // waits for the k low bits -> kMatchPending with the distance in pendingB
  kFinished = 9,   // the stream has ended: every further call returns 1 and takes nothing
};

// Byte layout of the caller's block; no alignment is assumed.
struct TreeState {
  uint8_t window[kWindowSize];  // while the header is read: scratch, see below
  uint8_t nodes[kMaxNodes * 2];
  uint8_t nodeCount[2];
  uint8_t positionBase[2];
  uint8_t resume;
  uint8_t bitCount;
  uint8_t bitBuffer[2];
  uint8_t pendingA[2];  // node index, match length, or node-table index
  uint8_t pendingB[2];  // high part, distance, or partly read node value
};
static_assert(sizeof(TreeState) == 9462, "callers allocate exactly 9462 bytes");
static_assert(offsetof(TreeState, window) == 0 && kWindowSize + 16 <= sizeof(TreeState));

// Header scratch kept in the window until the node table is complete.
constexpr unsigned kScratchWidth = 0;
constexpr unsigned kScratchValueBits = 1;

inline unsigned Load16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
inline void Store16(uint8_t* p, unsigned v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Symbol lookup by the next kLutBits bits. A leaf entry (kLeaf set) holds
// the first symbol and its code length and, when that symbol is a literal
// whose code leaves room for the code of a second literal, that literal
// too: the fast loop writes both at once. An entry without kLeaf is, for
// a code longer than kLutBits, the node index reached after kLutBits bits.
//
// Leaf entry: bits 0-3 the bits of all it holds (bits 4-5 clear, so the
// entry itself is the shift count of the bit buffer), 6-9 the first code
// length, 10-18 the first symbol, 19-26 the second literal, 27-28 the count
// of literals (0, 1 or 2), 30 kLiterals, 31 kLeaf. Node entry: the index in
// bits 10-19.
constexpr unsigned kLutBits = 12;
constexpr unsigned kLutSize = 1u << kLutBits;
constexpr unsigned kBadSymbol = kSymbolCount;  // any symbol above 314 ends the stream

enum : uint32_t {
  kLeaf = 1u << 31,
  kLiterals = 1u << 30,  // the first symbol is a literal
};
inline unsigned BothLength(uint32_t e) { return e & 15; }
inline unsigned FirstLength(uint32_t e) { return (e >> 6) & 15; }
inline unsigned FirstSymbol(uint32_t e) { return (e >> 10) & 0x1FF; }
inline unsigned SecondLiteral(uint32_t e) { return (e >> 19) & 0xFF; }
inline unsigned LiteralCount(uint32_t e) { return (e >> 27) & 3; }
inline unsigned NodeOf(uint32_t e) { return (e >> 10) & 0x3FF; }
constexpr uint32_t MakeLeaf(unsigned symbol, unsigned length) {
  return kLeaf | (symbol < kEndSymbol ? kLiterals | 1u << 27 : 0) | symbol << 10 | length << 6 | length;
}
constexpr uint32_t MakeNode(unsigned index) { return index << 10; }

// Local copy of the node table; entries past N read as the end symbol, so a
// reference to the last entry cannot run off the table.
constexpr unsigned kLocalNodes = kMaxNodes + 1;

void FillLut(const uint16_t* nodes, unsigned index, unsigned depth, unsigned code, uint32_t* lut) {
  for (unsigned bit = 0; bit < 2; ++bit) {
    unsigned e = nodes[index + bit];
    unsigned c = code | bit << depth, d = depth + 1;
    if (e & 0x8000) {
      const uint32_t entry = MakeLeaf(std::min(e & 0x7FFFu, kBadSymbol), d);
      for (unsigned i = c; i < kLutSize; i += 1u << d) lut[i] = entry;
    } else if (d == kLutBits) {
      lut[c] = MakeNode(e);
    } else {
      FillLut(nodes, e, d, c, lut);
    }
  }
}

// The lookup of a node table, built once and kept while the streams decoded
// use the same table (a stream's calls do, a product's files mostly do not).
// It is only a cache: each call checks it against its own node table, so
// streams decoded alternately stay apart, and each thread has its own.
struct SymbolLookup {
  unsigned nodeCount = 0;
  uint16_t nodes[kLocalNodes];
  uint32_t lut[kLutSize];

  bool Holds(const uint16_t* n, unsigned count) const {
    return nodeCount == count && std::memcmp(nodes, n, count * sizeof(uint16_t)) == 0;
  }
  void Build(const uint16_t* n, unsigned count) {
    nodeCount = count;
    std::memcpy(nodes, n, count * sizeof(uint16_t));
    FillLut(n, count - 2, 0, 0, lut);
    // A literal whose code is shorter than the lookup: the entry at the
    // bits after it tells the next symbol, if its code fits the rest.
    for (unsigned i = 0; i < kLutSize; ++i) {
      const uint32_t e = lut[i];
      if (!(e & kLiterals) || FirstLength(e) == kLutBits) continue;
      const uint32_t next = lut[i >> FirstLength(e)];
      const unsigned both = FirstLength(e) + FirstLength(next);
      if ((next & kLiterals) && both <= kLutBits)
        lut[i] = (e & ~(15u | 3u << 27)) | both | 2u << 27 | FirstSymbol(next) << 19;
    }
  }
};

SymbolLookup& TheLookup() {
  static thread_local SymbolLookup lookup;
  return lookup;
}

// Building the lookup pays from this much input on.
constexpr ptrdiff_t kLookupInput = 512;

// Copies a match of len bytes from dist bytes back. Sources before the
// start of this call's output come from the history window.
inline void CopyMatch(uint8_t*& op, uint8_t* out, const uint8_t* window, unsigned dist,
                      unsigned len) {
  size_t written = size_t(op - out);
  if (dist > written) {
    size_t back = dist - written;
    size_t n = std::min<size_t>(len, back);
    std::memcpy(op, window + kWindowSize - back, n);
    op += n;
    len -= unsigned(n);
  }
  const uint8_t* src = op - dist;
  for (unsigned i = 0; i < len; ++i) op[i] = src[i];
  op += len;
}

// The same, with room for 16 bytes past the end of the match.
inline void CopyMatchFast(uint8_t*& op, uint8_t* out, const TreeState* s, unsigned dist, unsigned len) {
  const size_t written = size_t(op - out);
  if (dist > written) {
    const size_t back = dist - written;
    if (back < len) {
      CopyMatch(op, out, s->window, dist, len);
      return;
    }
    // All of it from the window, 16 bytes a step: what is read past the
    // window's end still lies in the state block (the window comes first).
    const uint8_t* src = reinterpret_cast<const uint8_t*>(s) + (kWindowSize - back);
    for (unsigned i = 0; i < len; i += 16) std::memcpy(op + i, src + i, 16);
    op += len;
    return;
  }
  uint8_t* dst = op;
  const uint8_t* src = op - dist;
  op += len;
  if (dist >= 16) {
    do {
      std::memcpy(dst, src, 16);
      dst += 16;
      src += 16;
    } while (dst < op);
  } else if (dist >= 8) {
    do {
      std::memcpy(dst, src, 8);
      dst += 8;
      src += 8;
    } while (dst < op);
  } else if (dist == 1) {
    std::memset(dst, *src, len);
  } else {
    for (unsigned i = 0; i < len; ++i) dst[i] = src[i];
  }
}

}  // namespace

uint16_t TreeLzStateSize() { return sizeof(TreeState); }

unsigned detail::TreeLzResumePoint(const void* state) {
  return static_cast<const TreeState*>(state)->resume;
}

void TreeLzInit(void* state) {
  auto* s = static_cast<TreeState*>(state);
  std::memset(s, 0, sizeof(TreeState));
  s->resume = kAtStart;
  Store16(s->nodeCount, 0);
  Store16(s->positionBase, kInitialPositionBase);
}

int TreeLzDecode(const uint8_t* in, uint16_t& inCount, uint8_t* out, uint16_t& outCount,
                 void* state, bool finalChunk) {
  auto* s = static_cast<TreeState*>(state);
  const uint8_t* ip = in;
  const uint8_t* const ie = in + inCount;
  uint8_t* op = out;
  uint8_t* const oe = out + outCount;

  unsigned point = s->resume;
  unsigned a = Load16(s->pendingA), b = Load16(s->pendingB);
  unsigned n = Load16(s->nodeCount);
  const unsigned base = Load16(s->positionBase);
  uint64_t bb = Load16(s->bitBuffer);
  unsigned bc = s->bitCount;
  unsigned root = n - 2;  // meaningful once the node count is known

  uint16_t nodes[kLocalNodes];
  const uint32_t* lut = nullptr;  // the lookup, once it holds this node table
  bool haveNodes = false;

  // Byte-wise refill; keeps the bits above bc clear.
  auto refill = [&] {
    while (bc <= 56 && ip < ie) {
      bb |= uint64_t(*ip++) << bc;
      bc += 8;
    }
  };
  auto consume = [&](unsigned count) {
    bb >>= count;
    bc -= count;
  };
  auto loadNodes = [&] {
    for (unsigned i = 0; i < n; ++i) nodes[i] = uint16_t(Load16(s->nodes + 2 * i));
    for (unsigned i = n; i < kLocalNodes; ++i) nodes[i] = uint16_t(0x8000 | kEndSymbol);
    haveNodes = true;
  };

  if (point == kFinished) {
    inCount = 0;
    outCount = 0;
    return 1;
  }
  if (point >= kInSymbol && op == oe) {  // nothing can be written
    inCount = 0;
    outCount = 0;
    return 0;
  }

  bool finished = false;
  for (;;) {
    switch (point) {
      case kAtStart:
        if (ip == ie) goto need_input;
        n = *ip++;
        point = kAtCountHigh;
        [[fallthrough]];
      case kAtCountHigh:
        if (ip == ie) goto need_input;
        n |= unsigned(*ip++) << 8;
        root = n - 2;
        if (n > kMaxNodes || n < 2) {  // no usable tree
          finished = true;
          goto leave;
        }
        point = kAtWidth;
        [[fallthrough]];
      case kAtWidth:
        if (ip == ie) goto need_input;
        s->window[kScratchWidth] = *ip++;
        s->window[kScratchValueBits] = 0;
        a = 0;
        b = 0;
        point = kInNodeTable;
        [[fallthrough]];
      case kInNodeTable: {
        const unsigned width = s->window[kScratchWidth];
        unsigned got = s->window[kScratchValueBits];
        while (a < n) {
          while (got < width) {
            if (bc == 0) {
              refill();
              if (bc == 0) {
                s->window[kScratchValueBits] = uint8_t(got);
                goto need_input;
              }
            }
            unsigned take = std::min({width - got, bc, 16u});
            if (got < 16) b |= unsigned(bb & ((1u << take) - 1)) << got;
            consume(take);
            got += take;
          }
          unsigned v = b & 0xFFFF;
          unsigned entry = v < n ? v : 0x8000 | ((v - n) & 0x7FFF);
          Store16(s->nodes + 2 * a, entry);
          ++a;
          b = 0;
          got = 0;
        }
        std::memset(s->window, ' ', kWindowSize);
        a = root;
        point = kInSymbol;
        break;
      }
      case kAfterFullLiteral:
        a = root;
        point = kInSymbol;
        [[fallthrough]];
      case kInSymbol: {
        if (!haveNodes) loadNodes();
        if (!lut && a == root && ie - ip >= kLookupInput && oe - op >= 128) {
          SymbolLookup& lookup = TheLookup();
          if (!lookup.Holds(nodes, n)) lookup.Build(nodes, n);
          lut = lookup.lut;
        }
        unsigned sym = kBadSymbol;
        if (lut) {
          // The fast loop. Enters between symbols (at the root) and runs
          // while 8 input bytes remain for a full 64-bit refill and the
          // output has room for the longest match plus an 8-byte overrun,
          // so no symbol, position code or low bits need a bounds check.
          // One lookup gives a literal, two literals, or a length. Leaves,
          // with the bits of the symbol not consumed, at a code longer than
          // the lookup's 12 bits, at the end symbol or a bad one, or when
          // input or room runs short; the careful path below takes that
          // symbol.
          // Up to four literals follow a refill (two lookups of at most 12
          // bits each), and a length after them still has the 27 bits its
          // symbol, position code and low bits can take.
          // Where P reaches 4096: from there on every distance has 7 low bits.
          const size_t far = base >= 4096 ? 0 : 4096 - base;
          while (a == root && ie - ip >= 8 && oe - op >= int(4 + kMaxMatch + 16)) {
            bb |= Load64(ip) << bc;
            ip += (63 - bc) >> 3;
            bc |= 56;
            uint32_t e = lut[bb & (kLutSize - 1)];
            if (e & kLiterals) {
              op[0] = uint8_t(FirstSymbol(e));
              op[1] = uint8_t(SecondLiteral(e));
              op += LiteralCount(e);
              bb >>= e & 63;  // the entry's low bits are its length
              bc -= BothLength(e);
              e = lut[bb & (kLutSize - 1)];
              if (e & kLiterals) {
                op[0] = uint8_t(FirstSymbol(e));
                op[1] = uint8_t(SecondLiteral(e));
                op += LiteralCount(e);
                bb >>= e & 63;
                bc -= BothLength(e);
                continue;
              }
            }
            sym = FirstSymbol(e);
            if (!(e & kLeaf) || sym == kEndSymbol || sym >= kBadSymbol) break;
            consume(FirstLength(e));
            const unsigned mlen = sym - 254;
            const unsigned h = kPosition.high[bb & 0xFF];
            consume(kPosition.length[h]);
            const unsigned k = size_t(op - out) >= far ? 7 : LowBitsAt(base + uint32_t(op - out));
            const unsigned low = unsigned(bb) & ((1u << k) - 1);
            consume(k);
            CopyMatchFast(op, out, s, (h << k) + low + 1, mlen);
          }
          sym = kBadSymbol;
          bb &= bc == 64 ? ~uint64_t(0) : (uint64_t(1) << bc) - 1;
        }
        // One symbol the careful way: the lookup when its bits are all
        // present, else bit by bit from the current node.
        if (bc < kLutBits) refill();
        unsigned i = a;
        if (lut && i == root) {
          const uint32_t e = lut[bb & (kLutSize - 1)];
          if (e & kLeaf) {
            if (FirstLength(e) <= bc) {
              consume(FirstLength(e));
              sym = FirstSymbol(e);
              goto have_symbol;
            }
          } else if (bc >= kLutBits) {
            consume(kLutBits);
            i = NodeOf(e);
          }
        }
        for (;;) {
          if (bc == 0) {
            refill();
            if (bc == 0) {
              a = i;
              goto need_input;
            }
          }
          unsigned e = nodes[i + (bb & 1)];
          consume(1);
          if (e & 0x8000) {
            sym = std::min(e & 0x7FFFu, kBadSymbol);
            break;
          }
          i = e;
        }
      have_symbol:
        if (sym < kEndSymbol) {
          *op++ = uint8_t(sym);
          a = root;
          if (op == oe) {
            point = kAfterFullLiteral;
            goto suspend;
          }
          break;
        }
        if (sym == kEndSymbol || sym >= kBadSymbol) {
          finished = true;
          goto leave;
        }
        a = sym - 254;
        point = kInPositionCode;
        [[fallthrough]];
      }
      case kInPositionCode: {
        if (bc < 8) {
          refill();
          if (bc < 8 && !finalChunk) goto need_input;
        }
        // Missing bits of a final chunk read as 0 (bits above bc are clear).
        unsigned h = kPosition.high[bb & 0xFF];
        if (kPosition.length[h] > bc) {
          finished = true;
          goto leave;
        }
        consume(kPosition.length[h]);
        b = h;
        point = kInLowBits;
        [[fallthrough]];
      }
      case kInLowBits: {
        unsigned k = LowBitsAt(base + uint32_t(op - out));
        if (bc < k) {
          refill();
          if (bc < k) goto need_input;
        }
        unsigned low = unsigned(bb) & ((1u << k) - 1);
        consume(k);
        b = (b << k) + low + 1;
        point = kMatchPending;
        [[fallthrough]];
      }
      case kMatchPending: {
        size_t space = size_t(oe - op);
        if (space > a) {
          CopyMatch(op, out, s->window, b, a);
          a = root;
          point = kInSymbol;
          break;
        }
        if (op == out) {
          // A buffer too small for the match even when empty: write what
          // fits and keep the rest pending, so small buffers still progress.
          CopyMatch(op, out, s->window, b, unsigned(space));
          a -= unsigned(space);
          if (a == 0) point = kAfterFullLiteral;
        }
        goto suspend;
      }
      default:
        finished = true;
        goto leave;
    }
  }

need_input:
  if (finalChunk) {
    finished = true;
    goto leave;
  }
suspend : {
  // Bring the history window up to date with this call's output.
  size_t written = size_t(op - out);
  if (written >= kWindowSize) {
    std::memcpy(s->window, op - kWindowSize, kWindowSize);
  } else if (written > 0) {
    std::memmove(s->window, s->window + written, kWindowSize - written);
    std::memcpy(s->window + kWindowSize - written, out, written);
  }
  Store16(s->positionBase, unsigned(std::min<size_t>(0xFFFF, base + written)));
}
leave:
  // Whole bytes still in the bit buffer go back to the caller.
  while (bc >= 8 && ip > in) {
    --ip;
    bc -= 8;
  }
  bb &= (uint64_t(1) << bc) - 1;
  Store16(s->nodeCount, n);
  Store16(s->bitBuffer, unsigned(bb));
  s->bitCount = uint8_t(bc);
  s->resume = uint8_t(finished ? unsigned(kFinished) : point);
  Store16(s->pendingA, a);
  Store16(s->pendingB, b);
  inCount = uint16_t(ip - in);
  outCount = uint16_t(op - out);
  return finished ? 1 : 0;
}

}  // namespace tvx::codec
