// Tree method compressor: LZ77 with hash chains over the 8192-byte history
// (which starts as spaces), parsed optimally against a running cost model,
// then one prefix code built from the symbol counts and written as the node
// table the decoder walks.
//
// It streams: the parser looks at the history and one segment of look-ahead
// at a time, so the data is never held whole; the parsed stream is kept in a
// compact form (in the caller's spill store beyond a few megabytes) until the
// end, when the code is known and the output is written.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "formats/codec.h"
#include "formats/codec_bit_writer.h"
#include "formats/codec_tables.h"

namespace tvx::codec {
namespace {

using namespace detail;

constexpr unsigned kHash3Bits = 14;
constexpr unsigned kHash4Bits = 15;
constexpr unsigned kMaxCodeLength = 12;  // keeps every code inside the decoder's lookup table
constexpr unsigned kPrefixInserted = 128;  // initial spaces offered as match sources

inline unsigned LowBitsForPosition(uint64_t pos) {
  uint64_t p = pos + kInitialPositionBase;
  return p >= 8192 ? 7u : kLowBits[p >> 5];
}

// The bytes the parser looks at: the initial spaces, then the data, from
// the stream position `Base()` on. Bytes fall out of reach as the parser
// moves on and are let go of in whole windows, so that an index into the
// bytes and the stream position agree modulo the window size.
class Window {
 public:
  Window() : bytes_(kWindowSize, ' ') {}
  const uint8_t* Data() const { return bytes_.data(); }
  size_t Size() const { return bytes_.size(); }
  size_t Base() const { return base_; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }
  void Append(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  // Lets go of the bytes before index i, whole windows of them, once they
  // are many against the few kept; returns how many went.
  size_t DropBefore(size_t i) {
    if (i < kDropAt) return 0;
    const size_t drop = i / kWindowSize * kWindowSize;
    bytes_.erase(bytes_.begin(), bytes_.begin() + long(drop));
    base_ += drop;
    return drop;
  }

 private:
  static constexpr size_t kDropAt = size_t(1) << 20;
  std::vector<uint8_t> bytes_;
  size_t base_ = 0;
};

// Match sources by hash: the latest position of each 3-byte prefix, and
// chains of positions sharing a 4-byte prefix, nearest first. Positions are
// indexes into the window's bytes.
class MatchFinder {
 public:
  MatchFinder() : head3_(size_t(1) << kHash3Bits, 0), head4_(size_t(1) << kHash4Bits, 0), chain_(kWindowSize, 0) {}

  // The window's bytes as they are now, `end` of them.
  void Look(const uint8_t* buf, size_t end) {
    buf_ = buf;
    end_ = end;
  }
  // The window let go of its first `n` bytes: positions move down by n.
  // Those before it were out of reach and read as none, which is what a
  // source out of reach comes to.
  void Shift(size_t n) {
    for (auto* heads : {&head3_, &head4_})
      for (uint32_t& h : *heads) h = h > n ? uint32_t(h - n) : 0;
  }

  void Insert(size_t pos) {
    if (pos + 3 >= end_) {
      if (pos + 2 < end_) head3_[Hash3(pos)] = uint32_t(pos + 1);
      return;
    }
    head3_[Hash3(pos)] = uint32_t(pos + 1);
    uint32_t& head = head4_[Hash4(pos)];
    size_t gap = head ? pos + 1 - head : 0;
    chain_[pos & (kWindowSize - 1)] = uint16_t(gap <= kWindowSize ? gap : 0);
    head = uint32_t(pos + 1);
  }

  // Every match that is longer than all nearer ones, up to maxLen bytes and
  // maxDist back: lengths grow, and each distance is the nearest one that
  // reaches its length. Returns how many were stored. Then adds pos itself.
  unsigned FindAndInsert(size_t pos, unsigned maxDist, unsigned maxLen, unsigned chain,
                         unsigned* lens, unsigned* dists) {
    if (maxLen < 4) {  // near the end: at most a 3-byte match
      unsigned count = 0;
      if (maxLen == 3) {
        uint32_t& head = head3_[Hash3(pos)];
        const uint8_t* cur = (buf_ + pos);
        if (head && pos - (head - 1) <= maxDist) {
          const uint8_t* c = (buf_ + (head - 1));
          if (c[0] == cur[0] && c[1] == cur[1] && c[2] == cur[2]) {
            lens[0] = 3;
            dists[0] = unsigned(pos - (head - 1));
            count = 1;
          }
        }
        head = uint32_t(pos + 1);
      }
      return count;
    }
    const uint8_t* cur = (buf_ + pos);
    unsigned seen = kMinMatch - 1, count = 0;
    auto offer = [&](size_t cand) {
      unsigned len = MatchLength((buf_ + cand), cur, maxLen);
      if (len > seen) {
        seen = len;
        lens[count] = len;
        dists[count] = unsigned(pos - cand);
        ++count;
      }
    };
    uint32_t& head3 = head3_[Hash3(pos)];
    if (head3 && pos - (head3 - 1) <= maxDist) {
      const uint8_t* c = (buf_ + (head3 - 1));
      if (c[0] == cur[0] && c[1] == cur[1] && c[2] == cur[2]) offer(head3 - 1);
    }
    head3 = uint32_t(pos + 1);
    uint32_t& head4 = head4_[Hash4(pos)];
    const size_t newest = head4;
    chain_[pos & (kWindowSize - 1)] = uint16_t(newest && pos + 1 - newest <= kWindowSize ? pos + 1 - newest : 0);
    head4 = uint32_t(pos + 1);
    if (!newest || seen >= maxLen) return count;
    size_t cand = newest - 1;
    const uint32_t first4 = Load32(cur);
    while (pos - cand <= maxDist) {
      const uint8_t* c = (buf_ + cand);
      if (c[seen] == cur[seen] && Load32(c) == first4) {
        offer(cand);
        if (seen >= maxLen) break;
      }
      if (--chain == 0) break;
      unsigned gap = chain_[cand & (kWindowSize - 1)];
      if (!gap) break;
      cand -= gap;
    }
    return count;
  }

 private:
  static uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint32_t Hash3(size_t pos) const {
    uint32_t x = uint32_t(buf_[pos]) | uint32_t(buf_[pos + 1]) << 8 | uint32_t(buf_[pos + 2]) << 16;
    return (x * 2654435761u) >> (32 - kHash3Bits);
  }
  uint32_t Hash4(size_t pos) const { return (Load32((buf_ + pos)) * 2654435761u) >> (32 - kHash4Bits); }
  static unsigned MatchLength(const uint8_t* a, const uint8_t* b, unsigned maxLen) {
    unsigned i = 0;
    while (i + 8 <= maxLen) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) {
        if constexpr (std::endian::native == std::endian::little)
          return i + unsigned(std::countr_zero(x ^ y) >> 3);
        break;
      }
      i += 8;
    }
    while (i < maxLen && a[i] == b[i]) ++i;
    return i;
  }

  const uint8_t* buf_ = nullptr;
  size_t end_ = 0;
  std::vector<uint32_t> head3_;  // position + 1, 0 for none
  std::vector<uint32_t> head4_;
  std::vector<uint16_t> chain_;  // distance to the previous position in the chain, 0 for none
};

// The parsed stream, in a compact form until the code is known: a literal is
// its byte (0xFF as 0xFF 0x00), a match 0xFF, its length (3 … 60) and its
// distance in two bytes. It is held in chunks; beyond one chunk they go to
// the spill store when there is one, each behind its length.
class TokenLog {
 public:
  TokenLog(SpillStore* spill, size_t expected) : spill_(spill) {
    if (!spill) bytes_.reserve(expected + 8);
  }

  void Literal(uint8_t b) {
    bytes_.push_back(b);
    if (b == kEscape) bytes_.push_back(0);
  }
  void Match(unsigned length, unsigned distance) {
    const uint8_t m[4] = {kEscape, uint8_t(length), uint8_t(distance), uint8_t(distance >> 8)};
    bytes_.insert(bytes_.end(), m, m + 4);
  }
  // Hands a full chunk to the spill store (between tokens).
  void Spill() {
    if (spill_ && bytes_.size() >= kChunk) Flush();
  }

  // Calls literal(b) and match(length, distance) for every token in order,
  // and done() after each stretch of at most kStretch bytes of tokens.
  template <class L, class M, class D>
  void Replay(L&& literal, M&& match, D&& done) {
    if (spilled_) {
      Flush();
      spill_->Rewind();
      std::vector<uint8_t> chunk;
      for (size_t k = 0; k < spilled_; ++k) {
        uint8_t size[4];
        if (!spill_->Read(size)) throw std::runtime_error("tree method: the spilled stream cannot be read back");
        chunk.resize(size_t(size[0]) | size_t(size[1]) << 8 | size_t(size[2]) << 16 | size_t(size[3]) << 24);
        if (!spill_->Read(chunk)) throw std::runtime_error("tree method: the spilled stream cannot be read back");
        Decode(chunk, literal, match, done);
      }
      return;
    }
    Decode(bytes_, literal, match, done);
  }

  static constexpr size_t kStretch = 1 << 15;

 private:
  static constexpr size_t kChunk = 1 << 20;
  static constexpr uint8_t kEscape = 0xFF;

  void Flush() {
    const size_t n = bytes_.size();
    const uint8_t size[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    spill_->Write(size);
    spill_->Write(bytes_);
    bytes_.clear();
    ++spilled_;
  }
  template <class L, class M, class D>
  static void Decode(const std::vector<uint8_t>& t, L& literal, M& match, D& done) {
    const uint8_t* p = t.data();
    for (size_t i = 0; i < t.size();) {
      for (const size_t stop = std::min(t.size(), i + kStretch); i < stop;) {
        if (p[i] != kEscape) {
          literal(p[i++]);
        } else if (p[i + 1] == 0) {
          literal(kEscape);
          i += 2;
        } else {
          match(unsigned(p[i + 1]), unsigned(p[i + 2]) | unsigned(p[i + 3]) << 8);
          i += 4;
        }
      }
      done();
    }
  }

  SpillStore* spill_;
  std::vector<uint8_t> bytes_;
  size_t spilled_ = 0;
};


// Running estimate of what each symbol costs, in 1/16 bits, from the counts
// of the symbols chosen so far (one code serves the whole stream).
class CostModel {
 public:
  explicit CostModel(const std::array<uint32_t, kSymbolCount>& freq) : freq_(freq) {
    bits_.fill(16 * 9);
  }
  uint32_t Symbol(unsigned s) const { return bits_[s]; }
  // Counts one more symbol; refreshes after a doubling number of symbols,
  // then every 64K.
  void Tick() {
    if (++ticks_ < next_) return;
    ticks_ = 0;
    next_ = std::min(next_ * 2, 65536u);
    uint64_t total = 0;
    for (unsigned s = 0; s < kSymbolCount; ++s) total += freq_[s] + 1;
    const double log2Total = std::log2(double(total));
    for (unsigned s = 0; s < kSymbolCount; ++s)
      bits_[s] = uint32_t(16 * (log2Total - std::log2(double(freq_[s] + 1))) + 0.5);
  }

 private:
  const std::array<uint32_t, kSymbolCount>& freq_;
  std::array<uint32_t, kSymbolCount> bits_{};
  unsigned ticks_ = 0, next_ = 1024;
};


// Optimal parsing: within segments of up to kSegment bytes the cheapest
// sequence of literals and matches is found by dynamic programming over the
// prices of the running cost model; a match of kLongMatch bytes or more is
// taken at once and ends the segment.
constexpr unsigned kSegment = 4096;
constexpr unsigned kChainLimit = 16;
constexpr unsigned kGoodMatch = 8;
constexpr unsigned kShortChain = 4;
constexpr unsigned kLongMatch = 40;
// A segment is parsed once this much follows its start (or at the end): it
// then sees exactly what it would see with the whole data.
constexpr size_t kLookAhead = kSegment + kMaxMatch + 4;
// Data is taken into the window this much at a time.
constexpr size_t kFeedStep = 1 << 16;

class Parser {
 public:
  Parser(SpillStore* spill, size_t expected) : costs_(freq_), tokens_(spill, expected), best_(kSlots) {}

  void Feed(std::span<const uint8_t> data) {
    while (!data.empty()) {
      const auto piece = data.first(std::min(data.size(), kFeedStep));
      data = data.subspan(piece.size());
      fed_ += piece.size();
      // The match finder keeps positions in 32 bits.
      if (fed_ > 0xFFFF0000u) throw std::length_error("tree method: input too large");
      window_.Append(piece);
      Run(false);
    }
  }

  // Parses the rest and ends the stream.
  void Finish() {
    Run(true);
    ++freq_[kEndSymbol];
  }

  const std::array<uint32_t, kSymbolCount>& Counts() const { return freq_; }
  TokenLog& Tokens() { return tokens_; }

 private:
  static constexpr size_t kSlots = kSegment + kMaxMatch + 1;

  void Run(bool atEnd) {
    const size_t end = window_.Size();
    finder_.Look(window_.Data(), end);
    auto ready = [&] { return v0_ < end && (atEnd || end - v0_ >= kLookAhead); };
    if (!ready()) return;
    if (!primed_) {
      for (size_t v = kWindowSize - kPrefixInserted; v < kWindowSize; ++v) finder_.Insert(v);
      primed_ = true;
    }
    while (ready()) {
      v0_ += Segment(end);
      tokens_.Spill();
    }
    if (const size_t dropped = window_.DropBefore(v0_ - kWindowSize)) {
      v0_ -= dropped;
      finder_.Shift(dropped);
    }
  }

  // Parses the segment at v0; returns its length.
  size_t Segment(size_t end) {
    std::array<uint32_t, 256> litCost;
    std::array<uint32_t, kMaxMatch + 1> lenCost{};
    for (unsigned b = 0; b < 256; ++b) litCost[b] = costs_.Symbol(b);
    for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) lenCost[l] = costs_.Symbol(l + 254);
    // Per position: price << 32 | distance << 8 | length of the step that
    // reaches it most cheaply; a plain minimum keeps the cheapest.
    auto step = [](uint32_t price, unsigned dist, unsigned len) {
      return uint64_t(price) << 32 | dist << 8 | len;
    };
    unsigned lens[kMaxMatch + 1], dists[kMaxMatch + 1];
    uint64_t* const best = best_.data();
    const uint8_t* const buf = window_.Data();
    const size_t v0 = v0_;
    const size_t base = window_.Base();
    size_t stop = std::min<size_t>(kSegment, end - v0);
    std::fill(best, best + stop + 1, UINT64_MAX);
    best[0] = 0;
    unsigned previousLongest = 0;
    for (size_t i = 0; i < stop; ++i) {
      const size_t v = v0 + i;
      const uint32_t price = uint32_t(best[i] >> 32);
      best[i + 1] = std::min(best[i + 1], step(price + litCost[buf[v]], 0, 1));
      const size_t pos = base + v - kWindowSize;
      const unsigned maxLen = unsigned(std::min<size_t>(kMaxMatch, end - v));
      // Inside a good match a short search finds what is worth finding.
      const unsigned chain = previousLongest >= kGoodMatch ? kShortChain : kChainLimit;
      const unsigned n = finder_.FindAndInsert(v, MaxDistanceAt(pos), maxLen, chain, lens, dists);
      previousLongest = n ? lens[n - 1] : 0;
      if (!n) continue;
      if (lens[n - 1] >= kLongMatch) {
        const unsigned len = lens[n - 1];
        for (size_t q = v + 1; q < v + len; ++q) finder_.Insert(q);
        best[i + len] = step(price, dists[n - 1], len);
        stop = i + len;
        break;
      }
      const unsigned k = LowBitsForPosition(pos);
      for (unsigned j = 0, l = kMinMatch; j < n; ++j) {
        const uint32_t distCost = 16 * (kPosition.length[(dists[j] - 1) >> k] + k);
        const uint32_t at = price + distCost;
        for (; l <= lens[j]; ++l) best[i + l] = std::min(best[i + l], step(at + lenCost[l], dists[j], l));
      }
    }
    // Walk back from the segment's end; positions past it reached by a
    // match are dropped and searched again by the next segment.
    path_.clear();
    for (size_t i = stop; i > 0; i -= best[i] & 0xFF) path_.push_back(uint32_t(i));
    for (size_t t = path_.size(); t-- > 0;) {
      const size_t i = path_[t];
      const unsigned len = unsigned(best[i] & 0xFF);
      if (len == 1) {
        const uint8_t b = buf[v0 + i - 1];
        tokens_.Literal(b);
        ++freq_[b];
      } else {
        const unsigned sym = len + 254;
        tokens_.Match(len, unsigned(uint16_t(best[i] >> 8)));
        ++freq_[sym];
      }
      costs_.Tick();
    }
    return stop;
  }

  std::array<uint32_t, kSymbolCount> freq_{};
  CostModel costs_;
  Window window_;
  MatchFinder finder_;
  TokenLog tokens_;
  std::vector<uint64_t> best_;
  std::vector<uint32_t> path_;
  size_t v0_ = kWindowSize;   // where the next segment starts in the window
  uint64_t fed_ = 0;
  bool primed_ = false;       // the initial spaces offered as match sources
};

// Huffman code lengths of at most `limit` bits; unused symbols get 0.
std::array<uint8_t, kSymbolCount> CodeLengths(const std::array<uint32_t, kSymbolCount>& freq,
                                             unsigned limit) {
  std::array<uint8_t, kSymbolCount> lengths{};
  std::vector<unsigned> used;
  for (unsigned s = 0; s < kSymbolCount; ++s)
    if (freq[s]) used.push_back(s);
  if (used.size() == 1) used.push_back(used[0] == 0 ? 1 : 0);  // a tree needs two leaves
  const size_t count = used.size();

  for (uint64_t floor = 1;; floor *= 2) {
    // Two-queue Huffman over leaves sorted by weight.
    std::vector<std::pair<uint64_t, unsigned>> leaves;
    for (unsigned s : used) leaves.emplace_back(std::max<uint64_t>(freq[s], floor), s);
    std::sort(leaves.begin(), leaves.end());
    std::vector<uint64_t> weight(2 * count);
    std::vector<size_t> parent(2 * count, 0);
    for (size_t i = 0; i < count; ++i) weight[i] = leaves[i].first;
    size_t leaf = 0, inner = count, next = count;
    auto take = [&] {
      if (leaf < count && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
      return inner++;
    };
    while (next < 2 * count - 1) {
      size_t x = take(), y = take();
      weight[next] = weight[x] + weight[y];
      parent[x] = parent[y] = next;
      ++next;
    }
    std::vector<unsigned> depth(2 * count, 0);
    unsigned maxDepth = 0;
    for (size_t i = 2 * count - 2; i-- > 0;) {
      depth[i] = depth[parent[i]] + 1;
      maxDepth = std::max(maxDepth, depth[i]);
    }
    if (maxDepth <= limit) {
      for (size_t i = 0; i < count; ++i) lengths[leaves[i].second] = uint8_t(depth[i]);
      return lengths;
    }
  }
}


// Writes the whole stream: the node table of the code built from the
// counts, then every token in that code, then the end symbol.
void WriteStream(const std::array<uint32_t, kSymbolCount>& freq, TokenLog& tokens, const ByteSink& sink) {
  const auto lengths = CodeLengths(freq, kMaxCodeLength);

  // Canonical codes, first bit = most significant.
  std::array<uint32_t, kSymbolCount> canonical{};
  {
    std::array<unsigned, kMaxCodeLength + 2> perLength{};
    for (unsigned s = 0; s < kSymbolCount; ++s) ++perLength[lengths[s]];
    perLength[0] = 0;
    std::array<uint32_t, kMaxCodeLength + 2> nextCode{};
    uint32_t code = 0;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
      code = (code + perLength[len - 1]) << 1;
      nextCode[len] = code;
    }
    for (unsigned s = 0; s < kSymbolCount; ++s)
      if (lengths[s]) canonical[s] = nextCode[lengths[s]]++;
  }

  // The tree as a trie; a child is an inner node index (>= 0) or a leaf
  // (-symbol - 1).
  constexpr int kNone = INT_MIN;
  std::vector<std::array<int, 2>> inner(1, {kNone, kNone});
  for (unsigned s = 0; s < kSymbolCount; ++s) {
    unsigned len = lengths[s];
    if (!len) continue;
    size_t node = 0;
    for (unsigned i = len; i-- > 1;) {
      unsigned bit = (canonical[s] >> i) & 1;
      if (inner[node][bit] == kNone) {
        inner[node][bit] = int(inner.size());
        inner.push_back({kNone, kNone});
      }
      node = size_t(inner[node][bit]);
    }
    inner[node][canonical[s] & 1] = -int(s) - 1;
  }
  // Breadth first from the root, which takes the last pair (entry N - 2).
  const unsigned nodeCount = unsigned(2 * inner.size());
  if (nodeCount > kMaxNodes) throw std::logic_error("tree method: node table too large");
  std::vector<unsigned> pairOf(inner.size());
  {
    std::vector<size_t> queue{0};
    for (size_t qi = 0; qi < queue.size(); ++qi) {
      pairOf[queue[qi]] = nodeCount - 2 - unsigned(2 * qi);
      for (int child : inner[queue[qi]])
        if (child >= 0) queue.push_back(size_t(child));
    }
  }
  std::vector<unsigned> table(nodeCount);
  unsigned maxValue = 0;
  for (size_t node = 0; node < inner.size(); ++node) {
    for (unsigned bit = 0; bit < 2; ++bit) {
      int child = inner[node][bit];
      if (child == kNone) throw std::logic_error("tree method: incomplete code");
      unsigned v = child >= 0 ? pairOf[size_t(child)] : nodeCount + unsigned(-child - 1);
      table[pairOf[node] + bit] = v;
      maxValue = std::max(maxValue, v);
    }
  }
  const unsigned width = unsigned(std::bit_width(maxValue));

  // Codes in reading order: the first bit read is bit 0.
  std::array<uint32_t, kSymbolCount> code{};
  for (unsigned s = 0; s < kSymbolCount; ++s) {
    uint32_t c = 0;
    for (unsigned i = 0; i < lengths[s]; ++i) c |= ((canonical[s] >> (lengths[s] - 1 - i)) & 1) << i;
    code[s] = c;
  }

  constexpr size_t kOutPiece = 1 << 16;
  std::vector<uint8_t> out;
  out.reserve(kOutPiece + 16);
  auto drain = [&](size_t atLeast) {
    if (out.size() < atLeast) return;
    sink(out);
    out.clear();
  };
  out.push_back(uint8_t(nodeCount));
  out.push_back(uint8_t(nodeCount >> 8));
  out.push_back(uint8_t(width));
  BitWriter bits(out);
  for (unsigned v : table) bits.Put(v, width);

  // A byte of tokens makes at most 12 bits of output (a literal; a match
  // makes 27 from its four), so a stretch fits the output piece.
  uint64_t pos = 0;
  tokens.Replay(
      [&](uint8_t b) {
        bits.Put(code[b], lengths[b]);
        ++pos;
      },
      [&](unsigned len, unsigned dist) {
        const unsigned sym = len + 254;
        bits.Put(code[sym], lengths[sym]);
        const unsigned k = LowBitsForPosition(pos);
        const unsigned high = (dist - 1) >> k, low = (dist - 1) & ((1u << k) - 1);
        bits.Put(kPosition.code[high], kPosition.length[high]);
        bits.Put(low, k);
        pos += len;
      },
      [&] { drain(kOutPiece); });
  bits.Put(code[kEndSymbol], lengths[kEndSymbol]);
  bits.Flush();
  // Zero bytes for look-ahead past the end symbol (the position code peek).
  out.push_back(0);
  out.push_back(0);
  drain(1);
}

}  // namespace

struct TreeLzEncoder::Impl {
  Impl(ByteSink s, SpillStore* spill, size_t expected) : sink(std::move(s)), parser(spill, expected) {}
  ByteSink sink;
  Parser parser;
  bool finished = false;
};

TreeLzEncoder::TreeLzEncoder(ByteSink sink, SpillStore* spill, size_t expectedSize)
    : impl_(std::make_unique<Impl>(std::move(sink), spill, expectedSize)) {}
TreeLzEncoder::~TreeLzEncoder() = default;

void TreeLzEncoder::Feed(std::span<const uint8_t> data) {
  if (impl_->finished) throw std::logic_error("tree method: data fed after the end");
  impl_->parser.Feed(data);
}

void TreeLzEncoder::Finish() {
  if (impl_->finished) throw std::logic_error("tree method: finished twice");
  impl_->finished = true;
  impl_->parser.Finish();
  WriteStream(impl_->parser.Counts(), impl_->parser.Tokens(), impl_->sink);
}

std::vector<uint8_t> TreeLzEncode(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size() / 2 + 2048);
  TreeLzEncoder encoder([&](std::span<const uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); },
                        nullptr, data.size());
  encoder.Feed(data);
  encoder.Finish();
  return out;
}

}  // namespace tvx::codec
