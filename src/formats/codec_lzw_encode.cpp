// Dictionary method compressor: the repeat layer first, then LZW that runs
// the decoder's own model step for step (entries, ages, widths, modes and
// the aging scan), so every code it writes is one the decoder knows.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "formats/codec.h"
#include "formats/codec_bit_writer.h"
#include "formats/codec_lzw_model.h"

namespace tvx::codec {
namespace {

using namespace detail;

// Runs of a byte x become x 0x90 n (n - 1 more copies of x); 0x90 itself
// becomes 0x90 0x00, which leaves the repeated byte as it was. A run is
// written once it has ended: at a different byte, or at the end.
class RepeatLayer {
 public:
  void Feed(std::span<const uint8_t> data, std::vector<uint8_t>& out) {
    for (const uint8_t b : data) {
      if (run_ && b == byte_) {
        ++run_;
        continue;
      }
      Emit(out);
      byte_ = b;
      run_ = 1;
    }
  }
  void Finish(std::vector<uint8_t>& out) { Emit(out); }

 private:
  void Emit(std::vector<uint8_t>& out) {
    const uint8_t x = byte_;
    const size_t run = run_;
    run_ = 0;
    if (run == 0) return;
    if (x == kRepeatMarker) {
      for (size_t k = 0; k < run; ++k) {
        out.push_back(kRepeatMarker);
        out.push_back(0);
      }
      return;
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

  uint8_t byte_ = 0;
  size_t run_ = 0;
};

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


// The LZW layer over the repeat layer's output. A string is written once
// the bytes after it show where it ends: while its longest match still runs
// into the end of what has been fed, it waits for more.
class LzwWriter {
 public:
  explicit LzwWriter(ByteSink sink)
      : sink_(std::move(sink)), state_(std::make_unique<LzwState>()), index_(*state_), assigned_(kLzwTableSize, false),
        bits_(out_) {
    ResetLzwState(*state_);
    m_.Load(*state_);
    out_.reserve(kOutPiece + 16);
  }

  void Feed(std::span<const uint8_t> data) {
    while (!data.empty()) {
      const auto piece = data.first(std::min(data.size(), kFeedStep));
      data = data.subspan(piece.size());
      repeat_.Feed(piece, r_);
      Run(false);
    }
  }

  void Finish() {
    repeat_.Finish(r_);
    Run(true);
    Put(0);
    bits_.Flush();
    Drain(1);
  }

 private:
  static constexpr size_t kFeedStep = 1 << 16;
  static constexpr size_t kOutPiece = 1 << 16;
  static constexpr size_t kDropStep = 1 << 16;

  // Writes code as the decoder will read it with the model as it stands.
  void Put(int code) {
    if (m_.literalMode) {
      if (code < 0) {
        bits_.Put(0, 1);
        bits_.Put(unsigned(-code - 1), 8);
        return;
      }
      if (unsigned(code) > m_.highest || unsigned(code) >= (1u << m_.width))
        throw std::logic_error("dictionary method: code not representable");
      bits_.Put(1, 1);
      bits_.Put(unsigned(code), m_.width);
      return;
    }
    unsigned v = unsigned(code + 256);
    if ((code > 0 && unsigned(code) > m_.highest) || v >= (1u << m_.width))
      throw std::logic_error("dictionary method: code not representable");
    bits_.Put(v, m_.width);
  }

  void Run(bool atEnd) {
    LzwState& s = *state_;
    while (i_ < r_.size()) {
      // Longest string the dictionary holds at this point.
      int code = -int(r_[i_]) - 1;
      size_t j = i_ + 1;
      while (j < r_.size()) {
        unsigned e = index_.Find(code, r_[j]);
        if (!e) break;
        code = int(e);
        ++j;
      }
      if (j == r_.size() && !atEnd) break;   // the string may go on
      Put(code);
      // The decoder's expansion refreshes the ages along the chain.
      unsigned walked = 0;
      for (int c = code; c > 0 && unsigned(c) <= kLzwMaxEntry && walked < kLzwStackSize; ++walked) {
        s.stamps[c] = m_.Stamp(unsigned(c), 4);
        c = Prefix(s, unsigned(c));
      }
      if (previous_ != 0) {
        unsigned e = m_.Update(s, code, previous_, r_[i_], [&](unsigned entry) {
          if (assigned_[entry]) index_.Remove(entry);
        });
        assigned_[e] = true;
        index_.Add(e);
      }
      previous_ = code;
      i_ = j;
    }
    if (i_ >= kDropStep) {
      r_.erase(r_.begin(), r_.begin() + long(i_));
      i_ = 0;
    }
    Drain(kOutPiece);
  }

  void Drain(size_t atLeast) {
    if (out_.size() < atLeast) return;
    sink_(out_);
    out_.clear();
  }

  ByteSink sink_;
  std::unique_ptr<LzwState> state_;
  LzwModel m_;
  EntryIndex index_;
  std::vector<bool> assigned_;
  std::vector<uint8_t> out_;
  BitWriter bits_;
  RepeatLayer repeat_;
  std::vector<uint8_t> r_;   // the repeat layer's output not yet written from i_ on
  size_t i_ = 0;
  int previous_ = 0;
};

}  // namespace

struct AgingLzwEncoder::Impl {
  explicit Impl(ByteSink sink) : writer(std::move(sink)) {}
  LzwWriter writer;
  bool finished = false;
};

AgingLzwEncoder::AgingLzwEncoder(ByteSink sink) : impl_(std::make_unique<Impl>(std::move(sink))) {}
AgingLzwEncoder::~AgingLzwEncoder() = default;

void AgingLzwEncoder::Feed(std::span<const uint8_t> data) {
  if (impl_->finished) throw std::logic_error("dictionary method: data fed after the end");
  impl_->writer.Feed(data);
}

void AgingLzwEncoder::Finish() {
  if (impl_->finished) throw std::logic_error("dictionary method: finished twice");
  impl_->finished = true;
  impl_->writer.Finish();
}

std::vector<uint8_t> AgingLzwEncode(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size() / 2 + 64);
  AgingLzwEncoder encoder([&](std::span<const uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); });
  encoder.Feed(data);
  encoder.Finish();
  return out;
}

}  // namespace tvx::codec
