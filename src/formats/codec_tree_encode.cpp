// Tree method compressor: LZ77 with hash chains over the 8192-byte history
// (which starts as spaces), parsed optimally against a running cost model,
// then one prefix code built from the symbol counts and written as the node
// table the decoder walks.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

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

// Match sources by hash: the latest position of each 3-byte prefix, and
// chains of positions sharing a 4-byte prefix, nearest first. Positions are
// indexes into the buffer that starts with the initial spaces.
class MatchFinder {
 public:
  MatchFinder(const uint8_t* buf, size_t end)
      : buf_(buf), end_(end), head3_(size_t(1) << kHash3Bits, 0), head4_(size_t(1) << kHash4Bits, 0),
        chain_(kWindowSize, 0) {}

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
        const uint8_t* cur = buf_ + pos;
        if (head && pos - (head - 1) <= maxDist) {
          const uint8_t* c = buf_ + (head - 1);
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
    const uint8_t* cur = buf_ + pos;
    unsigned seen = kMinMatch - 1, count = 0;
    auto offer = [&](size_t cand) {
      unsigned len = MatchLength(buf_ + cand, cur, maxLen);
      if (len > seen) {
        seen = len;
        lens[count] = len;
        dists[count] = unsigned(pos - cand);
        ++count;
      }
    };
    uint32_t& head3 = head3_[Hash3(pos)];
    if (head3 && pos - (head3 - 1) <= maxDist) {
      const uint8_t* c = buf_ + (head3 - 1);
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
      const uint8_t* c = buf_ + cand;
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
  uint32_t Hash4(size_t pos) const { return (Load32(buf_ + pos) * 2654435761u) >> (32 - kHash4Bits); }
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

  const uint8_t* buf_;
  size_t end_;
  std::vector<uint32_t> head3_;  // position + 1, 0 for none
  std::vector<uint32_t> head4_;
  std::vector<uint16_t> chain_;  // distance to the previous position in the chain, 0 for none
};

// Parsed stream: a literal is its byte; a match is its symbol (257 ... 314)
// followed by its distance.
struct Parse {
  std::vector<uint16_t> tokens;
  std::array<uint32_t, kSymbolCount> freq{};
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

Parse ParseOptimal(std::span<const uint8_t> data) {
  Parse parse;
  parse.tokens.reserve(data.size() / 2 + 16);
  CostModel costs(parse.freq);
  // The history before the first byte reads as spaces.
  std::vector<uint8_t> buf(kWindowSize + data.size());
  std::memset(buf.data(), ' ', kWindowSize);
  if (!data.empty()) std::memcpy(buf.data() + kWindowSize, data.data(), data.size());
  const size_t end = buf.size();
  MatchFinder finder(buf.data(), end);
  for (size_t v = kWindowSize - kPrefixInserted; v < kWindowSize; ++v) finder.Insert(v);

  constexpr size_t kSlots = kSegment + kMaxMatch + 1;
  // Per position: price << 32 | distance << 8 | length of the step that
  // reaches it most cheaply; a plain minimum keeps the cheapest.
  std::vector<uint64_t> best(kSlots);
  auto step = [](uint32_t price, unsigned dist, unsigned len) {
    return uint64_t(price) << 32 | dist << 8 | len;
  };
  std::vector<uint32_t> path;
  unsigned lens[kMaxMatch + 1], dists[kMaxMatch + 1];
  std::array<uint32_t, 256> litCost;
  std::array<uint32_t, kMaxMatch + 1> lenCost{};

  size_t v0 = kWindowSize;
  while (v0 < end) {
    for (unsigned b = 0; b < 256; ++b) litCost[b] = costs.Symbol(b);
    for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) lenCost[l] = costs.Symbol(l + 254);

    size_t stop = std::min<size_t>(kSegment, end - v0);
    std::fill(best.begin(), best.begin() + long(stop + 1), UINT64_MAX);
    best[0] = 0;
    unsigned previousLongest = 0;
    for (size_t i = 0; i < stop; ++i) {
      const size_t v = v0 + i;
      const uint32_t base = uint32_t(best[i] >> 32);
      best[i + 1] = std::min(best[i + 1], step(base + litCost[buf[v]], 0, 1));
      const size_t pos = v - kWindowSize;
      const unsigned maxLen = unsigned(std::min<size_t>(kMaxMatch, end - v));
      // Inside a good match a short search finds what is worth finding.
      const unsigned chain = previousLongest >= kGoodMatch ? kShortChain : kChainLimit;
      const unsigned n = finder.FindAndInsert(v, MaxDistanceAt(pos), maxLen, chain, lens, dists);
      previousLongest = n ? lens[n - 1] : 0;
      if (!n) continue;
      if (lens[n - 1] >= kLongMatch) {
        const unsigned len = lens[n - 1];
        for (size_t q = v + 1; q < v + len; ++q) finder.Insert(q);
        best[i + len] = step(base, dists[n - 1], len);
        stop = i + len;
        break;
      }
      const unsigned k = LowBitsForPosition(pos);
      for (unsigned j = 0, l = kMinMatch; j < n; ++j) {
        const uint32_t distCost = 16 * (kPosition.length[(dists[j] - 1) >> k] + k);
        const uint32_t at = base + distCost;
        for (; l <= lens[j]; ++l) best[i + l] = std::min(best[i + l], step(at + lenCost[l], dists[j], l));
      }
    }
    // Walk back from the segment's end; positions past it reached by a
    // match are dropped and searched again by the next segment.
    path.clear();
    for (size_t i = stop; i > 0; i -= best[i] & 0xFF) path.push_back(uint32_t(i));
    for (size_t t = path.size(); t-- > 0;) {
      const size_t i = path[t];
      const unsigned len = unsigned(best[i] & 0xFF);
      if (len == 1) {
        uint8_t b = buf[v0 + i - 1];
        parse.tokens.push_back(b);
        ++parse.freq[b];
      } else {
        unsigned sym = len + 254;
        parse.tokens.push_back(uint16_t(sym));
        parse.tokens.push_back(uint16_t(best[i] >> 8));
        ++parse.freq[sym];
      }
      costs.Tick();
    }
    v0 += stop;
  }
  parse.tokens.push_back(uint16_t(kEndSymbol));
  ++parse.freq[kEndSymbol];
  return parse;
}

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

}  // namespace

std::vector<uint8_t> TreeLzEncode(std::span<const uint8_t> data) {
  // The match finder keeps positions in 32 bits.
  if (data.size() > 0xFFFF0000u) throw std::length_error("tree method: input too large");
  Parse parse = ParseOptimal(data);
  const auto lengths = CodeLengths(parse.freq, kMaxCodeLength);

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

  std::vector<uint8_t> out;
  out.reserve(data.size() / 2 + 2048);
  out.push_back(uint8_t(nodeCount));
  out.push_back(uint8_t(nodeCount >> 8));
  out.push_back(uint8_t(width));
  BitWriter bits(out);
  for (unsigned v : table) bits.Put(v, width);

  uint64_t pos = 0;
  const auto& tokens = parse.tokens;
  for (size_t t = 0; t < tokens.size(); ++t) {
    unsigned sym = tokens[t];
    bits.Put(code[sym], lengths[sym]);
    if (sym < kEndSymbol) {
      ++pos;
    } else if (sym > kEndSymbol) {
      unsigned len = sym - 254, dist = tokens[++t];
      unsigned k = LowBitsForPosition(pos);
      unsigned high = (dist - 1) >> k, low = (dist - 1) & ((1u << k) - 1);
      bits.Put(kPosition.code[high], kPosition.length[high]);
      bits.Put(low, k);
      pos += len;
    }
  }
  bits.Flush();
  // Zero bytes for look-ahead past the end symbol (the position code peek).
  out.push_back(0);
  out.push_back(0);
  return out;
}

}  // namespace tvx::codec
