// Dictionary method compressor: the repeat layer first, then LZW that runs
// the decoder's own model step for step (entries, ages, widths, modes and
// the aging scan), so every code it writes is one the decoder knows.
#include <memory>
#include <stdexcept>

#include "formats/codec.h"
#include "formats/codec_bit_writer.h"
#include "formats/codec_lzw_model.h"

namespace tvx::codec {
namespace {

using namespace detail;

// Runs of a byte x become x 0x90 n (n - 1 more copies of x); 0x90 itself
// becomes 0x90 0x00, which leaves the repeated byte as it was.
std::vector<uint8_t> RepeatEncode(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size() + data.size() / 16 + 16);
  size_t i = 0;
  while (i < data.size()) {
    const uint8_t x = data[i];
    size_t run = 1;
    while (i + run < data.size() && data[i + run] == x) ++run;
    i += run;
    if (x == kRepeatMarker) {
      for (size_t k = 0; k < run; ++k) {
        out.push_back(kRepeatMarker);
        out.push_back(0);
      }
      continue;
    }
    out.push_back(x);
    size_t more = run - 1;
    while (more >= 3) {
      size_t group = std::min<size_t>(more, 254);
      out.push_back(kRepeatMarker);
      out.push_back(uint8_t(group + 1));
      more -= group;
    }
    out.insert(out.end(), more, x);
  }
  return out;
}

// (prefix code, byte) -> entries with that key, chained per bucket.
class EntryIndex {
 public:
  static constexpr unsigned kBits = 14;

  explicit EntryIndex(const LzwState& s) : s_(s), head_(size_t(1) << kBits, 0), next_(kLzwTableSize, 0) {}

  unsigned Find(int prefix, uint8_t byte) const {
    for (unsigned e = head_[Bucket(prefix, byte)]; e; e = next_[e])
      if (Suffix(s_, e) == byte && Prefix(s_, e) == prefix) return e;
    return 0;
  }
  void Add(unsigned e) {
    unsigned b = Bucket(Prefix(s_, e), Suffix(s_, e));
    next_[e] = head_[b];
    head_[b] = uint16_t(e);
  }
  void Remove(unsigned e) {
    uint16_t* link = &head_[Bucket(Prefix(s_, e), Suffix(s_, e))];
    while (*link && *link != e) link = &next_[*link];
    if (*link) *link = next_[e];
  }

 private:
  static unsigned Bucket(int prefix, uint8_t byte) {
    uint32_t key = uint32_t(prefix + 256) << 8 | byte;
    return (key * 2654435761u) >> (32 - kBits);
  }
  const LzwState& s_;
  std::vector<uint16_t> head_;
  std::vector<uint16_t> next_;
};

}  // namespace

std::vector<uint8_t> AgingLzwEncode(std::span<const uint8_t> data) {
  const std::vector<uint8_t> r = RepeatEncode(data);
  auto state = std::make_unique<LzwState>();
  LzwState& s = *state;
  ResetLzwState(s);
  LzwModel m;
  m.Load(s);
  EntryIndex index(s);
  std::vector<bool> assigned(kLzwTableSize, false);

  std::vector<uint8_t> out;
  out.reserve(r.size() / 2 + 64);
  BitWriter bits(out);

  // Writes code as the decoder will read it with the model as it stands.
  auto put = [&](int code) {
    if (m.literalMode) {
      if (code < 0) {
        bits.Put(0, 1);
        bits.Put(unsigned(-code - 1), 8);
        return;
      }
      if (unsigned(code) > m.highest || unsigned(code) >= (1u << m.width))
        throw std::logic_error("dictionary method: code not representable");
      bits.Put(1, 1);
      bits.Put(unsigned(code), m.width);
      return;
    }
    unsigned v = unsigned(code + 256);
    if ((code > 0 && unsigned(code) > m.highest) || v >= (1u << m.width))
      throw std::logic_error("dictionary method: code not representable");
    bits.Put(v, m.width);
  };

  int previous = 0;
  size_t i = 0;
  while (i < r.size()) {
    // Longest string the dictionary holds at this point.
    int code = -int(r[i]) - 1;
    size_t j = i + 1;
    while (j < r.size()) {
      unsigned e = index.Find(code, r[j]);
      if (!e) break;
      code = int(e);
      ++j;
    }
    put(code);
    // The decoder's expansion refreshes the ages along the chain.
    unsigned walked = 0;
    for (int c = code; c > 0 && unsigned(c) <= kLzwMaxEntry && walked < kLzwStackSize; ++walked) {
      s.stamps[c] = m.Stamp(unsigned(c), 4);
      c = Prefix(s, unsigned(c));
    }
    if (previous != 0) {
      unsigned e = m.Update(s, code, previous, r[i], [&](unsigned entry) {
        if (assigned[entry]) index.Remove(entry);
      });
      assigned[e] = true;
      index.Add(e);
    }
    previous = code;
    i = j;
  }
  put(0);
  bits.Flush();
  return out;
}

}  // namespace tvx::codec
