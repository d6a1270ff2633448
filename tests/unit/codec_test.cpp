// The packing methods: hand-made bit streams that pin the formats, the
// resumable interface under every chunking, the compressors' round trips,
// and CRC-16/ARC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec_reference.h"
#include "formats/codec.h"
#include "formats/codec_stream.h"
#include "formats/codec_lzw_model.h"
#include "formats/codec_tables.h"

namespace {

using namespace tvx::codec;
namespace ref = tvx::test::reference;
using Bytes = std::vector<uint8_t>;

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct Lcg {
  uint64_t s;
  unsigned Next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return unsigned(s >> 33);
  }
};

Bytes RandomBytes(size_t n, uint64_t seed) {
  Lcg r{seed};
  Bytes b(n);
  for (auto& x : b) x = uint8_t(r.Next());
  return b;
}

Bytes Text(size_t n, uint64_t seed) {
  static const char* words[] = {"the ", "installer ", "copies ", "files ", "to ", "drive ", "C:\\ ",
                                "and ", "asks ", "for ", "disk ", "2. ", "Please ", "insert\r\n",
                                "directory ", "of ", "a ", "program "};
  Lcg r{seed};
  std::string s;
  while (s.size() < n) s += words[r.Next() % 18];
  s.resize(n);
  return Of(s);
}

// Text, runs (of 0x90 too), structured binary and noise, in pieces.
Bytes Mixed(size_t n, uint64_t seed) {
  Lcg r{seed};
  Bytes out;
  while (out.size() < n) {
    switch (r.Next() % 5) {
      case 0: { Bytes t = Text(500 + r.Next() % 3000, r.Next()); out.insert(out.end(), t.begin(), t.end()); break; }
      case 1: out.insert(out.end(), 1 + r.Next() % 700, uint8_t(r.Next() % 3 ? 0 : 0x90)); break;
      case 2: for (unsigned i = 0, m = 200 + r.Next() % 2000; i < m; ++i) out.push_back(uint8_t(i * 7 + (i >> 5))); break;
      case 3: { Bytes x = RandomBytes(100 + r.Next() % 1500, r.Next()); out.insert(out.end(), x.begin(), x.end()); break; }
      default: for (unsigned i = 0, m = 100 + r.Next() % 300; i < m; ++i) out.push_back(uint8_t(0x88 + r.Next() % 16)); break;
    }
  }
  out.resize(n);
  return out;
}

enum class Method { Tree, Dictionary };
const char* Name(Method m) { return m == Method::Tree ? "tree" : "dictionary"; }

Bytes Encode(Method m, const Bytes& data) {
  return m == Method::Tree ? TreeLzEncode(data) : AgingLzwEncode(data);
}

struct Block {
  explicit Block(Method m) : method(m), bytes(m == Method::Tree ? TreeLzStateSize() : AgingLzwStateSize()) {
    if (m == Method::Tree) TreeLzInit(bytes.data());
    else AgingLzwInit(bytes.data());
  }
  int Decode(const uint8_t* in, uint16_t& inCount, uint8_t* out, uint16_t& outCount, bool final) {
    return method == Method::Tree ? TreeLzDecode(in, inCount, out, outCount, bytes.data(), final)
                                  : AgingLzwDecode(in, inCount, out, outCount, bytes.data(), final);
  }
  Method method;
  Bytes bytes;
};

// Expands through the stream driver with input chunks of inChunk bytes and
// an output buffer of outSize bytes.
Bytes DecodeChunked(Method m, const Bytes& packed, size_t inChunk, size_t outSize) {
  CodecStream stream(inChunk, outSize);
  Bytes out;
  const StreamEnd end = ExpandInMemory(stream, m == Method::Tree ? PackMethod::Tree : PackMethod::Dictionary, packed,
                                       [&](std::span<const uint8_t> piece) {
                                         EXPECT_LE(piece.size(), outSize);
                                         out.insert(out.end(), piece.begin(), piece.end());
                                       });
  EXPECT_EQ(end, StreamEnd::Complete) << "decoder makes no progress";
  return out;
}

// One call with the whole stream, final flag clear, room for size + extra.
int DecodeOnce(Method m, const Bytes& packed, size_t size, Bytes& out, uint16_t& inCount,
               size_t extra = 1, bool final = false) {
  Block block(m);
  out.assign(size + extra, 0);
  inCount = uint16_t(packed.size());
  uint16_t outCount = uint16_t(out.size());
  int r = block.Decode(packed.data(), inCount, out.data(), outCount, final);
  out.resize(outCount);
  return r;
}

// ---------------------------------------------------------------- CRC-16

TEST(Crc16, CheckValueAndChunking) {
  const std::string digits = "123456789";
  EXPECT_EQ(Crc16Update(reinterpret_cast<const uint8_t*>(digits.data()), 9, 0), 0xBB3D);
  EXPECT_EQ(Crc16Update(nullptr, 0, 0x1234), 0x1234);

  // Against the byte-at-a-time rule with the 0xA001 table, any split.
  uint16_t table[256];
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
    table[i] = uint16_t(c);
  }
  Bytes data = RandomBytes(1000, 5);
  uint16_t expect = 0;
  for (uint8_t b : data) expect = uint16_t((expect >> 8) ^ table[(expect ^ b) & 0xFF]);
  for (size_t split : {0, 1, 7, 8, 9, 15, 16, 17, 500, 999, 1000}) {
    uint16_t crc = Crc16Update(data.data(), split, 0);
    crc = Crc16Update(data.data() + split, data.size() - split, crc);
    EXPECT_EQ(crc, expect) << "split at " << split;
  }
  // Every length up to past the long-run threshold and then some, from any
  // running value and alignment.
  const Bytes more = RandomBytes(5000, 6);
  Lcg r{7};
  for (size_t length = 0; length <= 1300; length += 1 + (length > 300) * 6) {
    const size_t at = r.Next() % 16;
    uint16_t crc = uint16_t(r.Next());
    const uint16_t start = crc;
    for (size_t i = 0; i < length; ++i) crc = uint16_t((crc >> 8) ^ table[(crc ^ more[at + i]) & 0xFF]);
    EXPECT_EQ(Crc16Update(more.data() + at, length, start), crc) << "length " << length;
    EXPECT_EQ(tvx::codec::detail::Crc16ByTable(more.data() + at, length, start), crc) << "length " << length;
  }
  uint16_t whole = 0;
  for (uint8_t b : more) whole = uint16_t((whole >> 8) ^ table[(whole ^ b) & 0xFF]);
  EXPECT_EQ(Crc16Update(more.data(), more.size(), 0), whole);
}

// ---------------------------------------------------------- position code

TEST(PositionCode, LookupFollowsTheListedCodeWords) {
  using tvx::codec::detail::kPosition;
  const unsigned groupSizes[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
  unsigned perLength[9] = {};
  for (unsigned h = 0; h < 64; ++h) {
    std::string word = ref::kPositionCodeWords[h];
    ++perLength[word.size()];
    EXPECT_EQ(kPosition.length[h], word.size()) << h;
  }
  for (unsigned len = 3; len <= 8; ++len) EXPECT_EQ(perLength[len], groupSizes[len]);
  // Each 8-bit pattern (first bit lowest) starts with exactly one word.
  for (unsigned index = 0; index < 256; ++index) {
    unsigned found = 0, which = 0;
    for (unsigned h = 0; h < 64; ++h) {
      std::string word = ref::kPositionCodeWords[h];
      bool starts = true;
      for (size_t i = 0; i < word.size(); ++i) starts = starts && ((index >> i) & 1) == unsigned(word[i] - '0');
      if (starts) {
        ++found;
        which = h;
      }
    }
    EXPECT_EQ(found, 1u) << index;
    EXPECT_EQ(kPosition.high[index], which) << index;
  }
}

TEST(PositionCode, LowBitCountByPosition) {
  // P = 60 + position; computed in 16 bits, 8192 or more (or wrapped) is 7.
  struct Case { uint32_t p; unsigned k; } cases[] = {
      {60, 0}, {63, 0}, {64, 1}, {127, 1}, {128, 2}, {255, 2}, {256, 3}, {511, 3}, {512, 4},
      {1023, 4}, {1024, 5}, {2047, 5}, {2048, 6}, {4095, 6}, {4096, 7}, {8191, 7}, {8192, 7},
      {65535, 7}, {65535 + 16384, 7}};
  for (auto c : cases) EXPECT_EQ(tvx::codec::detail::LowBitsAt(c.p), c.k) << c.p;
}

// ------------------------------------------------- tree method, hand-made

// A hand-made tree: eight symbols, each with the 3-bit code of its leaf
// index j (most significant bit read first). N = 14, W = 9; pairs 0, 2, 4, 6
// hold the leaves, 8 and 10 the inner nodes, 12 the root.
constexpr unsigned kSymbols[8] = {'a', 'b', 'c', 256, 257 /*len 3*/, 259 /*len 5*/,
                                  314 /*len 60*/, ' '};
enum : unsigned { kA, kB, kC, kEnd, kLen3, kLen5, kLen60, kSpace };

class TreeStream {
 public:
  TreeStream() {
    for (unsigned j = 0; j < 8; ++j) w_.Put(14 + kSymbols[j], 9);
    for (unsigned v : {0u, 2u, 4u, 6u, 8u, 10u}) w_.Put(v, 9);
  }
  TreeStream& Sym(unsigned leaf) {
    w_.Word(std::string{char('0' + (leaf >> 2 & 1)), char('0' + (leaf >> 1 & 1)), char('0' + (leaf & 1))});
    if (leaf < 3 || leaf == kSpace) ++pos_;
    return *this;
  }
  TreeStream& Lit(char c) {
    const char* lits = "abc";
    if (c == ' ') return Sym(kSpace);
    return Sym(unsigned(std::strchr(lits, c) - lits));
  }
  TreeStream& Lits(const std::string& s) {
    for (char c : s) Lit(c);
    return *this;
  }
  // A match: length symbol, high part, then k low bits for the position.
  TreeStream& Match(unsigned leaf, unsigned high, unsigned low, unsigned k) {
    Sym(leaf);
    w_.Word(ref::kPositionCodeWords[high]).Put(low, k);
    pos_ += leaf == kLen3 ? 3 : leaf == kLen5 ? 5 : 60;
    return *this;
  }
  TreeStream& End() { return Sym(kEnd); }
  Bytes Take() const {
    Bytes b = {14, 0, 9};
    Bytes rest = w_.Take();
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  }
  size_t BitCount() const { return 24 + w_.BitCount(); }
  size_t Position() const { return pos_; }

 private:
  ref::BitWriter w_;
  size_t pos_ = 0;
};

TEST(TreeFormat, FirstMatchAtPositionZeroCopiesSpaces) {
  // k = 0 at the first four positions: the distance is the high part + 1.
  Bytes s = TreeStream().Match(kLen3, 5, 0, 0).Lit('a').End().Take();
  Bytes out;
  uint16_t in;
  EXPECT_EQ(DecodeOnce(Method::Tree, s, 4, out, in), 1);
  EXPECT_EQ(Str(out), "   a");
  // At position 3 still no low bits; at position 4 one.
  s = TreeStream().Lits("abc").Match(kLen3, 2, 0, 0).End().Take();
  EXPECT_EQ(Str(ref::TreeDecode(s)), "abcabc");
  EXPECT_EQ(Str(DecodeChunked(Method::Tree, s, 100, 100)), "abcabc");
  s = TreeStream().Lits("abca").Match(kLen3, 1, 1, 1).End().Take();  // D = 1*2 + 1 + 1
  EXPECT_EQ(Str(DecodeChunked(Method::Tree, s, 100, 100)), "abcaabc");
}

TEST(TreeFormat, LowBitsFollowThePositionRanges) {
  // At each edge of a range, the longest distance the position allows.
  for (size_t p : {3, 4, 67, 68, 195, 196, 451, 452, 963, 964, 1987, 1988, 4035, 4036, 9000}) {
    unsigned k = ref::ReferenceLowBits(p);
    TreeStream t;
    Lcg r{p};
    std::string prefix;
    while (prefix.size() < p) prefix += "abc "[r.Next() % 4];
    t.Lits(prefix).Match(kLen60, 63, (1u << k) - 1, k).Lit('a').End();
    size_t dist = size_t(64) << k;
    std::string expect = prefix;
    for (size_t i = 0; i < 60; ++i) {
      size_t at = expect.size();
      expect += at >= dist ? expect[at - dist] : ' ';
    }
    expect += 'a';
    Bytes s = t.Take();
    EXPECT_EQ(Str(DecodeChunked(Method::Tree, s, 16384, 16384)), expect) << "position " << p;
    EXPECT_EQ(Str(ref::TreeDecode(s)), expect) << "position " << p;
  }
}

TEST(TreeFormat, DistanceOneRepeatsThePreviousByte) {
  // Position 1 has no low bits, position 6 one.
  Bytes s = TreeStream().Lit('b').Match(kLen5, 0, 0, 0).Match(kLen60, 0, 0, 1).Lit('c').End().Take();
  EXPECT_EQ(Str(DecodeChunked(Method::Tree, s, 16384, 16384)), std::string(66, 'b') + "c");
}

TEST(TreeFormat, MatchCopiesFromTheHistoryWindowThenTheBuffer) {
  // "abc", then a match of 5 at distance 3 decoded into a fresh buffer:
  // three bytes from the window, two from its own output.
  Bytes s = TreeStream().Lits("abc").Match(kLen5, 2, 0, 0).End().Take();
  Block block(Method::Tree);
  Bytes buf(100);
  uint16_t in = uint16_t(s.size()), out = 3;
  EXPECT_EQ(block.Decode(s.data(), in, buf.data(), out, false), 0);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(tvx::codec::detail::TreeLzResumePoint(block.bytes.data()), 5u);
  std::string got(buf.begin(), buf.begin() + 3);
  uint16_t in2 = uint16_t(s.size() - in);
  out = 100;
  EXPECT_EQ(block.Decode(s.data() + in, in2, buf.data(), out, false), 1);
  got.append(buf.begin(), buf.begin() + out);
  EXPECT_EQ(got, "abcabcab");
}

TEST(TreeFormat, FarMatchComesFromTheWindowAfterEachKindOfUpdate) {
  // 8300 literals, then a match at the greatest distance (8192). The output
  // is taken in buffers of the given sizes, the last buffer holds the match:
  // the window is rebuilt from a full buffer, shifted, or shifted by 1.
  Lcg r{9};
  std::string prefix;
  while (prefix.size() < 8300) prefix += "abc "[r.Next() % 4];
  TreeStream t;
  t.Lits(prefix).Match(kLen60, 63, 127, 7).End();
  Bytes s = t.Take();
  std::string expect = prefix + prefix.substr(8300 - 8192, 60);
  for (std::vector<size_t> splits : {std::vector<size_t>{8300}, {5000, 3300}, {1, 8299}, {8299, 1}}) {
    Block block(Method::Tree);
    std::string got;
    Bytes buf(9000);
    size_t at = 0;
    for (size_t limit : splits) {
      uint16_t in = uint16_t(s.size() - at), out = uint16_t(limit);
      ASSERT_EQ(block.Decode(s.data() + at, in, buf.data(), out, false), 0);
      ASSERT_EQ(out, limit);
      got.append(buf.begin(), buf.begin() + out);
      at += in;
    }
    uint16_t in = uint16_t(s.size() - at), out = 9000;
    EXPECT_EQ(block.Decode(s.data() + at, in, buf.data(), out, false), 1);
    got.append(buf.begin(), buf.begin() + out);
    EXPECT_EQ(got, expect) << "first buffer " << splits[0];
  }
}

TEST(TreeFormat, BufferEndingBeforeAMatchLeavesItForTheNextCall) {
  // Room for exactly the rest (3 + 5): the match needs more room than its
  // length, so it waits.
  Bytes s = TreeStream().Lits("abc").Match(kLen5, 2, 0, 0).End().Take();
  Block block(Method::Tree);
  Bytes buf(8);
  uint16_t in = uint16_t(s.size()), out = 8;
  EXPECT_EQ(block.Decode(s.data(), in, buf.data(), out, false), 0);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(tvx::codec::detail::TreeLzResumePoint(block.bytes.data()), 6u);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 3), "abc");
  uint16_t in2 = uint16_t(s.size() - in);
  out = 8;
  EXPECT_EQ(block.Decode(s.data() + in, in2, buf.data(), out, false), 1);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + out), "abcab");
}

TEST(TreeFormat, NodeCountLimit) {
  // 630 entries: rejected at once.
  Bytes bad = {0x76, 0x02, 10, 0, 0, 0, 0};
  Bytes out;
  uint16_t in;
  EXPECT_EQ(DecodeOnce(Method::Tree, bad, 10, out, in), 1);
  EXPECT_TRUE(out.empty());
  // 629 entries: the root pair is 627/628.
  ref::BitWriter w;
  for (unsigned i = 0; i < 629; ++i) w.Put(i == 627 ? 629 + 'a' : i == 628 ? 629 + 256 : 0, 10);
  w.Word("0").Word("0").Word("1");
  Bytes s = {0x75, 0x02, 10};
  Bytes rest = w.Take();
  s.insert(s.end(), rest.begin(), rest.end());
  EXPECT_EQ(DecodeOnce(Method::Tree, s, 2, out, in), 1);
  EXPECT_EQ(Str(out), "aa");
}

TEST(TreeFormat, PositionCodePeekPastTheEndOfTheStream) {
  // The stream ends within the 8 bits peeked for a high part: without the
  // final flag the decoder waits for them; with it they read as 0.
  for (int lead = 0; lead < 8; ++lead) {
    TreeStream t;
    t.Lits(std::string(size_t(lead), 'a') + "b");
    size_t bitsBefore = t.BitCount() + 3;  // after the length symbol
    t.Match(kLen3, 0, 0, 0).End();
    size_t bytes = (t.BitCount() + 7) / 8;
    if (bitsBefore + 8 <= bytes * 8) continue;
    Bytes s = t.Take();
    std::string expect = std::string(size_t(lead), 'a') + "bbbb";
    Block block(Method::Tree);
    Bytes buf(100);
    uint16_t in = uint16_t(s.size()), out = 100;
    EXPECT_EQ(block.Decode(s.data(), in, buf.data(), out, false), 0);
    EXPECT_EQ(in, s.size());
    EXPECT_EQ(tvx::codec::detail::TreeLzResumePoint(block.bytes.data()), 7u);
    std::string got(buf.begin(), buf.begin() + out);
    uint16_t none = 0;
    out = 100;
    EXPECT_EQ(block.Decode(s.data() + s.size(), none, buf.data(), out, true), 1);
    got.append(buf.begin(), buf.begin() + out);
    EXPECT_EQ(got, expect);
    Bytes once;
    EXPECT_EQ(DecodeOnce(Method::Tree, s, expect.size(), once, in, 20, true), 1);
    EXPECT_EQ(Str(once), expect);
    return;
  }
  FAIL() << "no layout put the peek past the end";
}

TEST(TreeFormat, ShortFinalStreamEndsWithWhatWasWritten) {
  Bytes s = TreeStream().Lits("abcabc").Match(kLen5, 1, 0, 1).Lits("ab").End().Take();  // D = 3
  for (size_t cut = 3; cut < s.size(); ++cut) {
    Bytes part(s.begin(), s.begin() + long(cut));
    Bytes got = DecodeChunked(Method::Tree, part, 5, 7);
    std::string full = "abcabcabcabab";
    EXPECT_EQ(full.compare(0, got.size(), Str(got)), 0) << cut;
    EXPECT_EQ(Str(got), Str(ref::TreeDecode(part))) << cut;
  }
}

// ------------------------------------------- dictionary method, hand-made

// Writes codes with the widths and modes the model prescribes; a
// non-negative int is an entry code, a literal is Lit(b).
constexpr int Lit(uint8_t b) { return -int(b) - 1; }

struct LzwWriter {
  ref::LzwModel model;
  ref::BitWriter bits;
  Bytes expected;
  ref::RepeatLayer repeat;
  LzwWriter& Code(int code) {
    model.Write(bits, code);
    int first;
    Bytes s = model.Expand(code, first);
    model.Update(code, first);
    for (uint8_t b : s) repeat.Push(b, expected);
    return *this;
  }
  Bytes Finish() {
    model.Write(bits, 0);
    return bits.Take();
  }
  Bytes Open() const { return bits.Take(); }  // no end code yet
};

TEST(DictionaryFormat, RepeatLayer) {
  struct Case { std::vector<int> codes; Bytes expect; } cases[] = {
      {{Lit(0x90), Lit(0x00)}, {0x90}},
      {{Lit('x'), Lit(0x90), Lit(0x05)}, Of("xxxxx")},
      {{Lit('x'), Lit(0x90), Lit(0x01)}, Of("x")},
      {{Lit('x'), Lit(0x90), Lit(0x00), Lit(0x90), Lit(0x03)}, {'x', 0x90, 'x', 'x'}},
  };
  for (auto& c : cases) {
    LzwWriter w;
    for (int code : c.codes) w.Code(code);
    Bytes s = w.Finish();
    EXPECT_EQ(w.expected, c.expect);
    EXPECT_EQ(DecodeChunked(Method::Dictionary, s, 16384, 16384), c.expect);
    EXPECT_EQ(DecodeChunked(Method::Dictionary, s, 1, 1), c.expect);
  }
}

TEST(DictionaryFormat, EntriesAndCodesAboveTheHighest) {
  // Bits by hand: a literal is a 0 selector and 8 bits; an entry a 1
  // selector and width bits (1 bit for the first three codes).
  ref::BitWriter w;
  w.Put(0, 1).Byte('a');  // code 1: no entry
  w.Put(0, 1).Byte('b');  // code 2: entry 1 = "ab"
  w.Put(1, 1).Put(1, 1);  // code 3: entry 1; makes entry 2 = "b"+"a"; width 2
  w.Put(1, 1).Put(3, 2);  // code 4: 3 is above the highest (2): 0xFF
  w.Put(1, 1).Put(2, 2);  // code 5: entry 2 = "ba"
  w.Put(1, 1).Put(0, 3);  // end (width 3 after entry 4)
  Bytes s = w.Take();
  Bytes expect = {'a', 'b', 'a', 'b', 0xFF, 'b', 'a'};
  EXPECT_EQ(DecodeChunked(Method::Dictionary, s, 16384, 16384), expect);
  EXPECT_EQ(ref::LzwDecode(s), expect);
}

// Decodes an open stream (no end code) and returns the decoder's state.
tvx::codec::detail::LzwState StateAfter(const Bytes& s, Bytes* out = nullptr) {
  Block block(Method::Dictionary);
  Bytes buf(65535);
  uint16_t in = uint16_t(s.size()), n = uint16_t(buf.size());
  EXPECT_EQ(block.Decode(s.data(), in, buf.data(), n, false), 0);
  EXPECT_EQ(in, s.size());
  if (out) out->assign(buf.begin(), buf.begin() + n);
  tvx::codec::detail::LzwState st;
  std::memcpy(&st, block.bytes.data(), sizeof st);
  return st;
}

TEST(DictionaryFormat, LiteralBitModeFollowsTheStringCodeCount) {
  using tvx::codec::detail::LzwLoad16;
  LzwWriter w;
  w.Code(Lit('a')).Code(Lit('b'));
  for (int i = 0; i < 374; ++i) w.Code(1);  // entry 1 = "ab"
  auto st = StateAfter(w.Open());
  EXPECT_EQ(st.literalMode, 1);
  EXPECT_EQ(LzwLoad16(st.stringCount), 374u);
  w.Code(1);  // the 375th string code among the last 500
  Bytes out;
  st = StateAfter(w.Open(), &out);
  EXPECT_EQ(st.literalMode, 0);
  EXPECT_EQ(LzwLoad16(st.stringCount), 375u);
  EXPECT_EQ(st.width, w.model.width);
  EXPECT_EQ(LzwLoad16(st.threshold), (1u << st.width) - 256);
  EXPECT_EQ(out, w.expected);
  // Literals push the string codes out of the ring again.
  int literals = 0;
  while (w.model.literalMode == false) {
    w.Code(Lit(uint8_t('c' + literals % 3)));
    ++literals;
  }
  EXPECT_EQ(literals, 126);  // 124 free slots, the first literal's slot, then a string slot
  st = StateAfter(w.Open(), &out);
  EXPECT_EQ(st.literalMode, 1);
  EXPECT_EQ(LzwLoad16(st.stringCount), 374u);
  EXPECT_EQ(LzwLoad16(st.threshold), 1u << st.width);
  EXPECT_EQ(out, w.expected);
  // And the whole stream, every chunking, agrees.
  w.Code(2).Code(Lit('z'));
  Bytes s = w.Finish();
  for (size_t inChunk : {1, 3, 16384})
    EXPECT_EQ(DecodeChunked(Method::Dictionary, s, inChunk, 7), w.expected) << inChunk;
}

TEST(DictionaryFormat, FullDictionaryReusesByAge) {
  using tvx::codec::detail::LzwLoad16;
  using tvx::codec::detail::Prefix;
  LzwWriter w;
  Lcg r{3};
  // Code 1 makes no entry; codes 2 ... 7936 make entries 1 ... 7935. Some
  // string codes refresh the ages of their chains.
  w.Code(Lit('a'));
  for (int i = 0; i < 7935; ++i) {
    if (i > 10 && r.Next() % 4 == 0) w.Code(int(1 + r.Next() % unsigned(w.model.highest)));
    else w.Code(Lit(uint8_t(r.Next())));
  }
  ASSERT_EQ(w.model.highest, 7935u);
  ASSERT_FALSE(w.model.lastWasReuse);
  auto st = StateAfter(w.Open());
  EXPECT_EQ(LzwLoad16(st.highest), 7935u);
  const unsigned width = st.width;
  EXPECT_EQ(width, 13u);
  // The next entry comes from the aging scan; the width stays.
  w.Code(Lit('q'));
  ASSERT_TRUE(w.model.lastWasReuse);
  const unsigned reused = w.model.lastAssigned;
  st = StateAfter(w.Open());
  EXPECT_EQ(LzwLoad16(st.highest), 7935u);
  EXPECT_EQ(st.width, width);
  EXPECT_EQ(LzwLoad16(st.scanPosition), w.model.scan);
  EXPECT_EQ(Prefix(st, reused), w.model.prefix[reused]);
  EXPECT_EQ(tvx::codec::detail::Suffix(st, reused), w.model.suffix[reused]);
  for (unsigned e = 1; e <= 7935; ++e) ASSERT_EQ(tvx::codec::detail::Age(st, e), w.model.age[e]) << e;
  // The reused entry now stands for its new string.
  w.Code(int(reused));
  for (int i = 0; i < 300; ++i) w.Code(i % 3 ? Lit(uint8_t(i)) : int(1 + r.Next() % 7935));
  Bytes s = w.Finish();
  EXPECT_EQ(DecodeChunked(Method::Dictionary, s, 16384, 16384), w.expected);
  EXPECT_EQ(DecodeChunked(Method::Dictionary, s, 7, 61), w.expected);
}

// -------------------------------------------------- damaged and random data

TEST(Decoders, ArbitraryBytesDecodeLikeTheReference) {
  Lcg r{77};
  for (int round = 0; round < 300; ++round) {
    Bytes s = RandomBytes(1 + r.Next() % 3000, r.Next());
    if (round % 2 == 0 && s.size() > 3) {  // a plausible tree header
      unsigned n = 2 + r.Next() % 628;
      s[0] = uint8_t(n);
      s[1] = uint8_t(n >> 8);
      s[2] = uint8_t(1 + r.Next() % 16);
    }
    size_t in = 1 + r.Next() % 300, out = 1 + r.Next() % 300;
    EXPECT_EQ(DecodeChunked(Method::Tree, s, in, out), ref::TreeDecode(s)) << round;
    EXPECT_EQ(DecodeChunked(Method::Dictionary, s, in, out), ref::LzwDecode(s)) << round;
  }
}

TEST(Decoders, DamagedStreamsOfAGrownModelDecodeLikeTheReference) {
  // Valid streams of a mixed corpus (the dictionary full and reused, both
  // literal-bit modes, repeat markers; long matches and far distances) with
  // bytes flipped, cut short or followed by noise: every path of the fast
  // loops and of the machines meets data it did not expect.
  const Bytes data = Mixed(400000, 31);
  Lcg r{41};
  for (Method m : {Method::Tree, Method::Dictionary}) {
    const Bytes packed = Encode(m, data);
    for (int round = 0; round < 12; ++round) {
      Bytes s = packed;
      switch (round % 4) {
        case 0:
          for (int k = 0; k < 1 + round; ++k) s[3 + r.Next() % (s.size() - 3)] ^= uint8_t(1 + r.Next() % 255);
          break;
        case 1: s.resize(3 + r.Next() % (s.size() - 3)); break;
        case 2: {
          const Bytes noise = RandomBytes(5000, r.Next());
          s.resize(s.size() / 2);
          s.insert(s.end(), noise.begin(), noise.end());
          break;
        }
        default: break;  // intact
      }
      const Bytes expect = m == Method::Tree ? ref::TreeDecode(s) : ref::LzwDecode(s);
      EXPECT_EQ(DecodeChunked(m, s, 16384, 16384), expect) << Name(m) << " round " << round;
      EXPECT_EQ(DecodeChunked(m, s, 1 + r.Next() % 500, 1 + r.Next() % 500), expect) << Name(m) << " round " << round;
    }
  }
}

// ------------------------------------------------------------ compressors

struct Input {
  const char* name;
  Bytes data;
};

std::vector<Input> Inputs() {
  Bytes runs;
  for (int i = 0; i < 40; ++i) runs.insert(runs.end(), size_t(1 + i * 37), uint8_t(i % 3 ? i : 0x90));
  Bytes spaces = Of(std::string(300, ' ') + "text after spaces" + std::string(70, ' '));
  return {{"empty", {}},
          {"one byte", {0x41}},
          {"one 0x90", {0x90}},
          {"two bytes", {0x90, 0x00}},
          {"long run", Bytes(100000, 0)},
          {"run of 0x90", Bytes(3000, 0x90)},
          {"runs", runs},
          {"leading spaces", spaces},
          {"text", Text(200000, 1)},
          {"random", RandomBytes(70000, 2)},
          {"mixed", Mixed(300000, 3)}};
}

class Compressor : public ::testing::TestWithParam<Method> {};

TEST_P(Compressor, RoundTrips) {
  for (const Input& input : Inputs()) {
    Bytes packed = Encode(GetParam(), input.data);
    EXPECT_EQ(DecodeChunked(GetParam(), packed, 16384, 16384), input.data) << input.name;
    Bytes viaReference = GetParam() == Method::Tree ? ref::TreeDecode(packed) : ref::LzwDecode(packed);
    EXPECT_EQ(viaReference, input.data) << input.name;
  }
}

TEST_P(Compressor, DecodesInOneCallWithoutTheFinalFlag) {
  for (const Input& input : Inputs()) {
    if (input.data.size() > 60000) continue;
    Bytes packed = Encode(GetParam(), input.data);
    ASSERT_LE(packed.size(), 65535u);
    for (size_t extra : {1, 20}) {
      Bytes out;
      uint16_t in;
      EXPECT_EQ(DecodeOnce(GetParam(), packed, input.data.size(), out, in, extra), 1) << input.name;
      EXPECT_EQ(out, input.data) << input.name;
      EXPECT_LE(in, packed.size());
    }
  }
  Bytes message = Text(10000, 4);  // a message text of about 10,000 bytes
  Bytes packed = Encode(GetParam(), message);
  Bytes out;
  uint16_t in;
  EXPECT_EQ(DecodeOnce(GetParam(), packed, message.size(), out, in, 20), 1);
  EXPECT_EQ(Crc16Update(out.data(), out.size(), 0), Crc16Update(message.data(), message.size(), 0));
}

TEST_P(Compressor, EveryChunkingGivesTheSameOutput) {
  const Bytes data = Mixed(40000, 11);
  const Bytes packed = Encode(GetParam(), data);
  for (size_t inChunk : {1, 2, 7, 4096, 16384})
    for (size_t outSize : {1, 3, 60, 61, 16384})
      EXPECT_EQ(DecodeChunked(GetParam(), packed, inChunk, outSize), data)
          << Name(GetParam()) << " in " << inChunk << " out " << outSize;
}

INSTANTIATE_TEST_SUITE_P(Methods, Compressor, ::testing::Values(Method::Tree, Method::Dictionary),
                         [](const auto& info) { return std::string(Name(info.param)); });

TEST(TreeCompressor, HeaderStaysWithinTheLimits) {
  for (const Input& input : Inputs()) {
    Bytes packed = TreeLzEncode(input.data);
    ASSERT_GE(packed.size(), 3u);
    unsigned n = packed[0] | packed[1] << 8;
    EXPECT_GE(n, 2u) << input.name;
    EXPECT_LE(n, 629u) << input.name;
    EXPECT_GE(packed[2], 1);
    EXPECT_LE(packed[2], 16);
  }
}

TEST(TreeCompressor, UsesMatchesAndTheInitialSpaces) {
  EXPECT_LT(TreeLzEncode(Bytes(100000, 'x')).size(), 3000u);
  // 60 spaces at the start are one match from the initial window.
  Bytes spaces(60, ' ');
  spaces.push_back('x');
  EXPECT_LT(TreeLzEncode(spaces).size(), 20u);
}

TEST(DictionaryCompressor, ReachesTheFullDictionaryAndBothModeSwitches) {
  // Repetitive stretches make string codes dominate, noise brings literals
  // back; long enough to fill the dictionary several times.
  Lcg r{21};
  Bytes data;
  for (int part = 0; part < 12; ++part) {
    Bytes t = Text(60000, r.Next());
    data.insert(data.end(), t.begin(), t.end());
    Bytes noise = RandomBytes(4000, r.Next());
    data.insert(data.end(), noise.begin(), noise.end());
  }
  Bytes packed = AgingLzwEncode(data);
  ref::LzwModel m;
  EXPECT_EQ(ref::LzwDecode(packed, &m), data);
  EXPECT_EQ(m.highest, 7935u);
  // Follow the decoder through the stream and watch its mode.
  Block block(Method::Dictionary);
  Bytes buf(512);
  size_t pos = 0;
  int switchesOff = 0, switchesOn = 0;
  bool mode = true;
  for (;;) {
    uint16_t in = uint16_t(std::min<size_t>(64, packed.size() - pos)), out = uint16_t(buf.size());
    bool last = pos + in == packed.size();
    int done = block.Decode(packed.data() + pos, in, buf.data(), out, last);
    pos += in;
    auto& st = *reinterpret_cast<tvx::codec::detail::LzwState*>(block.bytes.data());
    bool now = st.literalMode != 0;
    if (now != mode) (now ? switchesOn : switchesOff)++;
    mode = now;
    if (done) break;
  }
  EXPECT_GE(switchesOff, 1);
  EXPECT_GE(switchesOn, 1);
}

// ---------------------------------------------------------- state blocks

TEST(StateBlocks, SizesAndIndependence) {
  EXPECT_EQ(TreeLzStateSize(), 9462);
  EXPECT_EQ(AgingLzwStateSize(), 40214);
  // Two streams decoded alternately, each with its own block; the blocks
  // need no alignment.
  Bytes a = Mixed(30000, 5), b = Text(30000, 6);
  Bytes pa = TreeLzEncode(a), pb = AgingLzwEncode(b);
  Bytes sa(TreeLzStateSize() + 1), sb(AgingLzwStateSize() + 1);
  TreeLzInit(sa.data() + 1);
  AgingLzwInit(sb.data() + 1);
  Bytes oa, ob, buf(1000);
  size_t ia = 0, ib = 0;
  bool da = false, db = false;
  while (!da || !db) {
    if (!da) {
      uint16_t in = uint16_t(std::min<size_t>(333, pa.size() - ia)), out = 1000;
      da = TreeLzDecode(pa.data() + ia, in, buf.data(), out, sa.data() + 1, ia + in == pa.size());
      ia += in;
      oa.insert(oa.end(), buf.begin(), buf.begin() + out);
    }
    if (!db) {
      uint16_t in = uint16_t(std::min<size_t>(333, pb.size() - ib)), out = 1000;
      db = AgingLzwDecode(pb.data() + ib, in, buf.data(), out, sb.data() + 1, ib + in == pb.size());
      ib += in;
      ob.insert(ob.end(), buf.begin(), buf.begin() + out);
    }
  }
  EXPECT_EQ(oa, a);
  EXPECT_EQ(ob, b);
}

// ------------------------------------------------- streaming compressors

// What the whole-data compressors wrote for a fixed corpus before they
// streamed: size and FNV-1a of the packed bytes of each method.
struct Golden {
  const char* name;
  size_t treeSize;
  uint64_t treeHash;
  size_t lzwSize;
  uint64_t lzwHash;
};

uint64_t Fnv(const Bytes& b) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t x : b) h = (h ^ x) * 0x100000001b3ull;
  return h;
}

std::vector<Input> StreamCorpus() {
  std::vector<Input> corpus = Inputs();
  for (size_t n : {3, 4, 5, 4095, 4096, 4097, 4160, 8191, 8192, 8193, 12345})
    corpus.push_back({"text boundary", Text(n, n)});
  Bytes longRuns;
  for (size_t n : {2, 3, 4, 254, 255, 256, 257, 1000, 70000}) {
    longRuns.insert(longRuns.end(), n, uint8_t(n % 5 == 0 ? 0x90 : n));
    longRuns.push_back('-');
  }
  corpus.push_back({"long runs", longRuns});
  corpus.push_back({"big random", RandomBytes(1300000, 7)});
  corpus.push_back({"big mixed", Mixed(3000000, 8)});
  return corpus;
}

const Golden kGolden[] = {
      {"empty", 8, 0x7aadf44634e0f62eull, 1, 0xaf63bc4c8601b62cull},
      {"one byte", 8, 0xc395d0d19935b7d5ull, 2, 0x09ec5607b662ce25ull},
      {"one 0x90", 8, 0xcb84a5af4e827032ull, 3, 0xc41a5017cf0c7dfaull},
      {"two bytes", 11, 0x481fccdf3d644b99ull, 4, 0x45267274d22e7592ull},
      {"long run", 2288, 0x790614254b558eecull, 66, 0xf116eaae2d3e9ec2ull},
      {"run of 0x90", 67, 0xd9a726c27f5e70a8ull, 214, 0xf6cccd416007dfbfull},
      {"runs", 882, 0x73b08db08e7dae7dull, 559, 0x3a096d87c96f5789ull},
      {"leading spaces", 48, 0x3a4126b7fc43557bull, 26, 0x0736af516d8f97e4ull},
      {"text", 38207, 0x83630d71690b5c33ull, 34800, 0xbb7fedc4d55bc6f1ull},
      {"random", 70675, 0x77b3f884900b2636ull, 75590, 0x4fcb6b5035388b82ull},
      {"mixed", 106834, 0xf458bee9f78c2c7full, 120525, 0x7c623ce8ce89565cull},
      {"text boundary", 13, 0xa343af8b5926c053ull, 4, 0x62f0da01e436e0a5ull},
      {"text boundary", 16, 0x686ccd835764760dull, 5, 0x1c6f4487f5c91407ull},
      {"text boundary", 19, 0x8196dc4a501a61cfull, 7, 0x31c424bd48eacd4aull},
      {"text boundary", 1005, 0x818de08fb2d2b07cull, 1181, 0x0479d404a127405bull},
      {"text boundary", 1027, 0x03304cd58e2a48b7ull, 1188, 0xabc297ae332bbbd0ull},
      {"text boundary", 1011, 0xbd12ac6b6a74463aull, 1183, 0x5372625a8e361e28ull},
      {"text boundary", 1044, 0x9525ba80ac56afe6ull, 1213, 0xcb97a14e326102b6ull},
      {"text boundary", 1840, 0x07a63266d6163619ull, 2102, 0xd4552ec43fec4f1bull},
      {"text boundary", 1815, 0x6cf9d5788f626dbfull, 2069, 0x8e966b545a6086e3ull},
      {"text boundary", 1868, 0xea9e45d272a7a95eull, 2121, 0x82858fa7605af3d0ull},
      {"text boundary", 2653, 0x6de89188f17be0c1ull, 3026, 0xf247683790e9c6d6ull},
      {"long runs", 1692, 0xd3230ccba0ace72aull, 1354, 0x2cf2949fa04dae97ull},
      {"big random", 1301256, 0xf0e7c2169af93f82ull, 1401702, 0xdaa4ee39d3a6485cull},
      {"big mixed", 1115731, 0xf94f9ba2f76f1c81ull, 1252390, 0x74f213a0404cd0cfull},
};

// A spill store in memory that counts what went through it.
class CountingSpill : public SpillStore {
 public:
  void Write(std::span<const uint8_t> b) override { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void Rewind() override { at = 0; ++rewinds; }
  bool Read(std::span<uint8_t> b) override {
    if (bytes.size() - at < b.size()) return false;
    std::memcpy(b.data(), bytes.data() + at, b.size());
    at += b.size();
    return true;
  }
  Bytes bytes;
  size_t at = 0;
  int rewinds = 0;
};

// Feeds the data in pieces of `piece` bytes (0: whole) and collects the output.
template <class Encoder, class... Spill>
Bytes Streamed(const Bytes& data, size_t piece, Spill*... spill) {
  Bytes out;
  Encoder encoder([&](std::span<const uint8_t> p) { out.insert(out.end(), p.begin(), p.end()); }, spill...);
  const size_t step = piece ? piece : std::max<size_t>(1, data.size());
  for (size_t at = 0; at < data.size(); at += step)
    encoder.Feed(std::span<const uint8_t>(data).subspan(at, std::min(step, data.size() - at)));
  encoder.Finish();
  return out;
}

TEST(StreamingCompressors, WriteWhatTheWholeDataCompressorsWroteForTheCorpus) {
  const std::vector<Input> corpus = StreamCorpus();
  ASSERT_EQ(corpus.size(), std::size(kGolden));
  bool spilled = false;
  for (size_t c = 0; c < corpus.size(); ++c) {
    const Input& input = corpus[c];
    const Golden& g = kGolden[c];
    std::vector<size_t> pieces = {0, 7, 4096, 65537};
    if (input.data.size() <= 20000) pieces.push_back(1);
    if (input.data.size() > 1000000) pieces = {65537, (1 << 20) + 3};
    for (size_t piece : pieces) {
      SCOPED_TRACE(std::string(input.name) + " (" + std::to_string(input.data.size()) + " bytes) in pieces of " +
                   std::to_string(piece));
      CountingSpill spill;
      const Bytes tree = Streamed<TreeLzEncoder>(input.data, piece, &spill);
      EXPECT_EQ(tree.size(), g.treeSize);
      EXPECT_EQ(Fnv(tree), g.treeHash);
      spilled |= spill.rewinds > 0 && spill.at == spill.bytes.size();
      const Bytes lzw = Streamed<AgingLzwEncoder>(input.data, piece);
      EXPECT_EQ(lzw.size(), g.lzwSize);
      EXPECT_EQ(Fnv(lzw), g.lzwHash);
    }
    // The whole-data forms write the same.
    EXPECT_EQ(Fnv(TreeLzEncode(input.data)), g.treeHash) << input.name;
    EXPECT_EQ(Fnv(AgingLzwEncode(input.data)), g.lzwHash) << input.name;
  }
  EXPECT_TRUE(spilled);   // the big inputs went through the spill store, read back whole
}

TEST(StreamingCompressors, RefuseDataAfterTheEnd) {
  TreeLzEncoder tree([](std::span<const uint8_t>) {});
  tree.Finish();
  const uint8_t b = 1;
  EXPECT_THROW(tree.Feed(std::span<const uint8_t>(&b, 1)), std::logic_error);
  AgingLzwEncoder lzw([](std::span<const uint8_t>) {});
  lzw.Finish();
  EXPECT_THROW(lzw.Finish(), std::logic_error);
}

}  // namespace
