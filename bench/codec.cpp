// Speed of the packing methods beside zlib on a generated mixed corpus
// (about 50 MB: prose, source code and settings text; machine code, tables,
// an image, runs and random bytes). Decoding is driven as the copy engine
// does it, through the stream driver: 16,384-byte chunks in and a
// 16,384-byte output buffer, CRC-16 over the output; zlib's inflate gets the
// same chunking and the same CRC. Rates are MB/s of expanded data.
//
// The counters of BM_Sizes compare the tree method's size on the text part
// with zlib at level 9 (the size gzip -9 writes, less its header).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/codec.h"
#include "formats/codec_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Input and output chunk size of both decode loops. The packing methods take their counts as
// uint16_t, so this can't go above 65,535.
constexpr size_t kChunk = 16384;

// Reproducible on every platform: no standard distributions.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    // The counter steps by an odd constant and so passes through all 2^64 states before it
    // repeats; the shifts and multiplications that follow scatter neighbouring values. Unsigned
    // overflow wraps by definition, so it is part of the method.
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Scales the upper 32 bits to 0..n-1 without a division: with n = 6 and upper bits 0x80000000
  // the result is 3. The product of two 32-bit values fits in 64 bits.
  unsigned Below(unsigned n) { return unsigned((Next() >> 32) * n >> 32); }
  // Takes 53 bits, as many as a double holds exactly, and divides by 2^53, so the result can be 0
  // but never 1.
  double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }

 private:
  uint64_t s_;
};

// Rank drawn with probability about 1/(rank+1): inverse of the integral.
unsigned Zipf(Rng& r, unsigned n) {
  // With n = 300 and a draw of 0.5 this is sqrt(301) - 1, about 16.3, so rank 16: half of the
  // draws land in the first 17 ranks or so.
  double x = std::exp(r.Unit() * std::log(double(n) + 1.0)) - 1.0;
  // x stays below n in exact arithmetic; the clamp covers rounding in exp and log, since callers
  // use the rank as an index.
  return std::min(unsigned(x), n - 1);
}

// Word order matters to the callers: Zipf favours low indexes, so the words made first become the
// frequent ones. Duplicates are kept.
std::vector<std::string> Vocabulary(Rng& r, unsigned count) {
  static const char* onsets[] = {"b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s",
                                 "t", "v", "w", "st", "th", "ch", "pr", "tr", "gr", "sh", ""};
  static const char* vowels[] = {"a", "e", "i", "o", "u", "ea", "ou", "io", "y", "ai"};
  static const char* codas[] = {"", "", "", "n", "r", "s", "t", "l", "nd", "ng", "ck", "st", "m"};
  std::vector<std::string> words;
  while (words.size() < count) {
    // Early words are short, as common words are: the first 61 get one or two syllables, those up
    // to index 600 two or three, later ones three or four.
    unsigned syllables = 1 + (words.size() > 60) + (words.size() > 600) + r.Below(2);
    std::string w;
    // The limits 23, 10 and 13 below are the lengths of the three tables and must change with
    // them. Each syllable has a vowel, so no word is empty, which Prose relies on when it
    // capitalises w[0].
    for (unsigned s = 0; s < syllables; ++s)
      w += std::string(onsets[r.Below(23)]) + vowels[r.Below(10)] + codas[r.Below(13)];
    words.push_back(w);
  }
  return words;
}

// size is the length out should reach in total, counting what it already holds. It is tested
// between paragraphs, so the text ends a little beyond it.
void Prose(Rng& r, std::string& out, size_t size) {
  const auto words = Vocabulary(r, 12000);
  size_t column = 0;
  while (out.size() < size) {
    unsigned sentences = 3 + r.Below(6);
    for (unsigned s = 0; s < sentences; ++s) {
      unsigned n = 5 + r.Below(20);
      for (unsigned i = 0; i < n; ++i) {
        std::string w = words[Zipf(r, unsigned(words.size()))];
        // Subtracting 32 turns an ASCII lower-case letter into its capital; the syllable tables
        // hold nothing but lower-case letters.
        if (i == 0) w[0] = char(w[0] - 32);
        if (i + 1 == n) w += ".!?."[r.Below(4)];
        else if (r.Below(9) == 0) w += ',';
        // The punctuation is already part of w here, so it counts towards the width. At column 70
        // a two-letter word would need 73 cells with its space, and goes to a new line instead.
        if (column + w.size() + 1 > 72) {
          out += '\n';
          column = 0;
        } else if (column) {
          out += ' ';
          ++column;
        }
        out += w;
        column += w.size();
      }
    }
    out += "\n\n";
    column = 0;
  }
}

void SourceCode(Rng& r, std::string& out, size_t size) {
  const auto names = Vocabulary(r, 900);
  // About one name in three gets a numeric suffix, which gives near repeats as well as exact ones.
  auto name = [&] { return names[Zipf(r, 900)] + (r.Below(3) ? "" : "_" + std::to_string(r.Below(20))); };
  int depth = 0;
  while (out.size() < size) {
    std::string line(size_t(depth) * 4, ' ');
    switch (r.Below(9)) {
      case 0: line += "if (" + name() + " == " + name() + ") {"; ++depth; break;
      case 1: line += "for (int i = 0; i < " + name() + ".size(); ++i) {"; ++depth; break;
      case 2: line += "return " + name() + "(" + name() + ", " + std::to_string(r.Below(100)) + ");"; break;
      case 3: line += "// " + name() + " " + name() + " the " + name() + " of " + name(); break;
      case 4:
        if (depth > 0) {
          --depth;
          // The indent was made for the old depth, so a closing brace has to be pulled back: from
          // depth 3 to 2 the line shrinks from 12 spaces to 8. At depth 0 this case leaves an
          // empty line.
          line.resize(size_t(depth) * 4);
          line += "}";
        }
        break;
      default: line += name() + " = " + name() + "." + name() + "(" + name() + ");"; break;
    }
    // Keeps the indent to 24 spaces at most. The cap drops levels that were opened, so braces in
    // the text need not balance.
    if (depth > 6) depth = 6;
    out += line + "\n";
  }
}

void Settings(Rng& r, std::string& out, size_t size) {
  const auto keys = Vocabulary(r, 300);
  while (out.size() < size) {
    out += "[" + keys[Zipf(r, 300)] + "]\n";
    unsigned n = 2 + r.Below(10);
    for (unsigned i = 0; i < n; ++i)
      out += keys[Zipf(r, 300)] + "=" + (r.Below(2) ? std::to_string(r.Below(70000)) : "C:\\" + keys[r.Below(300)] + "\\" + keys[r.Below(300)] + ".EXE") + "\n";
  }
}

// The three limits are running totals, which gives about 15 MB of prose, 6 MB of source code and 4
// MB of settings. The fixed seed is separate from the one in BinaryPart, so a change to one part
// leaves the other's draws alone.
Bytes TextPart() {
  Rng r(1);
  std::string text;
  Prose(r, text, 15'000'000);
  SourceCode(r, text, 21'000'000);
  Settings(r, text, 25'000'000);
  return Bytes(text.begin(), text.end());
}

// The limits here are running totals too: 10 MB of code, 6 MB of tables, 5 MB of image, 1 MB of
// runs and 3 MB of random bytes. The last loop adds single bytes, so the result is exactly
// 25,000,000 bytes.
Bytes BinaryPart() {
  Rng r(2);
  Bytes out;
  out.reserve(26'000'000);
  // Machine code: a vocabulary of instruction patterns, some with immediates.
  std::vector<Bytes> ops(300);
  for (auto& op : ops) {
    op.resize(1 + r.Below(6));
    for (auto& b : op) b = uint8_t(r.Below(256));
  }
  while (out.size() < 10'000'000) {
    const Bytes& op = ops[Zipf(r, 300)];
    out.insert(out.end(), op.begin(), op.end());
    if (r.Below(4) == 0) {
      // Two in three immediates are below 4096, so their upper two bytes are zero; the others use
      // all 32 bits. They are stored low byte first: 0x0123 becomes 23 01 00 00.
      uint32_t imm = r.Below(3) ? r.Below(4096) : uint32_t(r.Next());
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(imm >> (8 * i)));
    }
  }
  // Tables of records: counters, small values, zero padding.
  for (uint32_t id = 0; out.size() < 16'000'000; ++id) {
    // Bytes 6, 7 and 9 to 15 stay zero, so records differ in few places and repeat at a distance
    // of 16.
    uint8_t rec[16] = {};
    std::memcpy(rec, &id, 4);
    uint16_t v = uint16_t(r.Below(1000));
    std::memcpy(rec + 4, &v, 2);
    rec[8] = uint8_t(r.Below(4));
    out.insert(out.end(), rec, rec + 16);
  }
  // A grey image: smooth shading plus noise.
  for (unsigned y = 0; out.size() < 21'000'000; ++y)
    for (unsigned x = 0; x < 1024; ++x)
      out.push_back(uint8_t((x / 4 + y / 3 + r.Below(6)) & 0xFF));
  // Runs of a byte, and incompressible bytes.
  while (out.size() < 22'000'000) out.insert(out.end(), 1 + r.Below(2000), uint8_t(r.Below(3) ? 0 : 0x90 + r.Below(2)));
  while (out.size() < 25'000'000) out.push_back(uint8_t(r.Next()));
  return out;
}

// tree, lzw and zlib9 are packings of all; textTree and textZlib9 pack the text alone, for the
// size ratio in BM_Sizes.
struct Corpus {
  Bytes text, all;
  Bytes tree, lzw, zlib9;
  Bytes textTree, textZlib9;
};

Bytes Deflate(const Bytes& data, int level) {
  // compressBound gives the worst-case size, so incompressible input still fits. compress2 then
  // overwrites size with the length it really used, and the buffer is cut to that.
  uLongf size = compressBound(uLong(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), uLong(data.size()), level) != Z_OK)
    throw std::runtime_error("zlib compress failed");
  out.resize(size);
  return out;
}

const Corpus& TheCorpus() {
  // Built on the first call and shared from then on. Callers fetch it before their timing loop, so
  // generating and packing the corpus stays out of the measurements.
  static const Corpus c = [] {
    Corpus c;
    c.text = TextPart();
    Bytes bin = BinaryPart();
    // Interleave in 1 MB pieces so no method sees one kind only.
    for (size_t t = 0, b = 0; t < c.text.size() || b < bin.size();) {
      // When one part runs out its piece is 0 bytes long and the other goes on alone. Neither
      // offset passes its end, so the subtractions can't wrap.
      size_t nt = std::min<size_t>(1 << 20, c.text.size() - t), nb = std::min<size_t>(1 << 20, bin.size() - b);
      c.all.insert(c.all.end(), c.text.begin() + long(t), c.text.begin() + long(t + nt));
      c.all.insert(c.all.end(), bin.begin() + long(b), bin.begin() + long(b + nb));
      t += nt;
      b += nb;
    }
    c.tree = tvx::codec::TreeLzEncode(c.all);
    c.lzw = tvx::codec::AgingLzwEncode(c.all);
    c.zlib9 = Deflate(c.all, 9);
    c.textTree = tvx::codec::TreeLzEncode(c.text);
    c.textZlib9 = Deflate(c.text, 9);
    return c;
  }();
  return c;
}

// The copy engine's loop through the stream driver; returns the bytes
// produced and their CRC.
size_t ExpandChunked(const Bytes& packed, tvx::codec::PackMethod method, tvx::codec::CodecStream& stream,
                     uint16_t& crc) {
  tvx::codec::ExpandInMemory(stream, method, packed, [](std::span<const uint8_t> out) {
    benchmark::DoNotOptimize(out.data());
  });
  crc = stream.Crc();
  return size_t(stream.Produced());
}

size_t InflateChunked(const Bytes& packed, uint16_t& crc) {
  std::vector<uint8_t> buffer(kChunk);
  // Zeroed fields make zlib use its default allocator and must be set before inflateInit.
  z_stream z{};
  inflateInit(&z);
  crc = 0;
  size_t produced = 0;
  int rc = Z_OK;
  for (size_t pos = 0; pos < packed.size() && rc != Z_STREAM_END;) {
    size_t n = std::min(kChunk, packed.size() - pos);
    // zlib declares next_in without const by default, though inflate only reads from it.
    z.next_in = const_cast<uint8_t*>(packed.data() + pos);
    z.avail_in = unsigned(n);
    do {
      z.next_out = buffer.data();
      z.avail_out = unsigned(kChunk);
      rc = inflate(&z, Z_NO_FLUSH);
      // avail_out is the room left over: 4,096 free means 12,288 bytes were produced. They go
      // through the same CRC as in ExpandChunked, so both loops carry that cost.
      size_t got = kChunk - z.avail_out;
      crc = tvx::codec::Crc16Update(buffer.data(), got, crc);
      produced += got;
    } while (z.avail_in > 0 && rc == Z_OK);
    pos += n;
  }
  inflateEnd(&z);
  return produced;
}

void CheckSize(benchmark::State& state, size_t produced) {
  if (produced != TheCorpus().all.size()) state.SkipWithError("decoded size differs");
}

void BM_TreeDecode(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  tvx::codec::CodecStream stream;
  for (auto _ : state) {
    uint16_t crc;
    size_t n = ExpandChunked(c.tree, tvx::codec::PackMethod::Tree, stream, crc);
    benchmark::DoNotOptimize(crc);
    CheckSize(state, n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.all.size()));
}

void BM_DictionaryDecode(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  tvx::codec::CodecStream stream;
  for (auto _ : state) {
    uint16_t crc;
    size_t n = ExpandChunked(c.lzw, tvx::codec::PackMethod::Dictionary, stream, crc);
    benchmark::DoNotOptimize(crc);
    CheckSize(state, n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.all.size()));
}

void BM_ZlibInflate(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  for (auto _ : state) {
    uint16_t crc;
    size_t n = InflateChunked(c.zlib9, crc);
    benchmark::DoNotOptimize(crc);
    CheckSize(state, n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.all.size()));
}

void BM_TreeEncode(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  // The result is a temporary, so allocating and freeing it is part of the time.
  for (auto _ : state) benchmark::DoNotOptimize(tvx::codec::TreeLzEncode(c.all));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.all.size()));
}

void BM_DictionaryEncode(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  for (auto _ : state) benchmark::DoNotOptimize(tvx::codec::AgingLzwEncode(c.all));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.all.size()));
}

void BM_ZlibDeflate9(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  for (auto _ : state) benchmark::DoNotOptimize(Deflate(c.all, 9));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.all.size()));
}

void BM_Crc16(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  // The cost of the CRC by itself, over as many bytes as each decoder run hashes; it shows how
  // much of a decoding time is the checksum.
  for (auto _ : state) benchmark::DoNotOptimize(tvx::codec::Crc16Update(c.all.data(), c.all.size(), 0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.all.size()));
}

// The three decoders in turn within each iteration, so that a noisy host
// slows all of them alike; counters give the best rate of each (MB/s) and
// the ratios the targets are stated in.
void BM_DecodeSideBySide(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  tvx::codec::CodecStream stream;
  double best[3] = {1e30, 1e30, 1e30};
  for (auto _ : state) {
    for (int which = 0; which < 3; ++which) {
      auto start = std::chrono::steady_clock::now();
      uint16_t crc;
      size_t n = which == 0   ? ExpandChunked(c.tree, tvx::codec::PackMethod::Tree, stream, crc)
                 : which == 1 ? ExpandChunked(c.lzw, tvx::codec::PackMethod::Dictionary, stream, crc)
                              : InflateChunked(c.zlib9, crc);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      benchmark::DoNotOptimize(crc);
      CheckSize(state, n);
      best[which] = std::min(best[which], seconds);
    }
  }
  const double mb = double(c.all.size()) / 1e6;
  state.counters["tree_MBps"] = mb / best[0];
  state.counters["dict_MBps"] = mb / best[1];
  state.counters["inflate_MBps"] = mb / best[2];
  state.counters["tree_vs_inflate"] = best[2] / best[0];
  state.counters["dict_vs_inflate"] = best[2] / best[1];
}

// Both compressors, the best of the iterations (MB/s of input).
void BM_EncodeBest(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  double best[2] = {1e30, 1e30};
  for (auto _ : state) {
    for (int which = 0; which < 2; ++which) {
      auto start = std::chrono::steady_clock::now();
      Bytes packed = which == 0 ? tvx::codec::TreeLzEncode(c.all) : tvx::codec::AgingLzwEncode(c.all);
      // Taken while packed is still alive, so freeing the result isn't counted here, unlike in
      // BM_TreeEncode.
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      benchmark::DoNotOptimize(packed.data());
      best[which] = std::min(best[which], seconds);
    }
  }
  const double mb = double(c.all.size()) / 1e6;
  state.counters["tree_MBps"] = mb / best[0];
  state.counters["dict_MBps"] = mb / best[1];
}

// Sizes only: the loop does nothing measurable.
void BM_Sizes(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  for (auto _ : state) benchmark::DoNotOptimize(c.all.size());
  state.counters["corpus_MB"] = double(c.all.size()) / 1e6;
  state.counters["tree_pct"] = 100.0 * double(c.tree.size()) / double(c.all.size());
  state.counters["dict_pct"] = 100.0 * double(c.lzw.size()) / double(c.all.size());
  state.counters["zlib9_pct"] = 100.0 * double(c.zlib9.size()) / double(c.all.size());
  // Below 1 means the tree method's output is the smaller one.
  state.counters["text_tree_vs_zlib9"] = double(c.textTree.size()) / double(c.textZlib9.size());
}

}  // namespace

BENCHMARK(BM_Sizes)->Iterations(1);
// Eight rounds give each decoder eight chances at an undisturbed run, since only its best time is
// kept.
BENCHMARK(BM_DecodeSideBySide)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_TreeDecode)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DictionaryDecode)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_EncodeBest)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeEncode)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DictionaryEncode)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ZlibDeflate9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Crc16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
