// Plain, slow reference decoders of both packing methods, written without
// the production code's tables or shortcuts: whole input at once, one bit
// at a time. Tests compare the resumable decoders against them and use the
// dictionary model to write hand-made code streams with the right widths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvx::test::reference {

using Bytes = std::vector<uint8_t>;

// Bits least significant first; values first bit lowest.
class BitReader {
 public:
  explicit BitReader(const Bytes& data, size_t startByte = 0) : data_(data), bit_(startByte * 8) {}
  bool Has(size_t n) const { return bit_ + n <= data_.size() * 8; }
  // Missing bits past the end read as 0.
  unsigned Bit() {
    unsigned b = bit_ / 8 < data_.size() ? (data_[bit_ / 8] >> (bit_ % 8)) & 1 : 0;
    ++bit_;
    return b;
  }
  unsigned Value(unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i) v |= Bit() << i;
    return v;
  }
  size_t Position() const { return bit_; }
  void Seek(size_t bit) { bit_ = bit; }

 private:
  const Bytes& data_;
  size_t bit_;
};

class BitWriter {
 public:
  // value's bit 0 first
  BitWriter& Put(unsigned value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) PutBit((value >> i) & 1);
    return *this;
  }
  // '0'/'1' characters in reading order
  BitWriter& Word(const std::string& bits) {
    for (char c : bits) PutBit(c == '1');
    return *this;
  }
  BitWriter& Byte(uint8_t b) { return Put(b, 8); }
  Bytes Take() const { return bytes_; }
  size_t BitCount() const { return bits_; }

 private:
  void PutBit(unsigned b) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= uint8_t(b << (bits_ % 8));
    ++bits_;
  }
  Bytes bytes_;
  size_t bits_ = 0;
};

// The 64 position code words as listed, in reading order.
inline const char* const kPositionCodeWords[64] = {
    "000", "0100", "0010", "0011",
    "10000", "01100", "01010", "01110", "10001", "01101", "01011", "01111",
    "101000", "100100", "101100", "101010", "100110", "101110", "101001", "100101", "101101",
    "101011", "100111", "101111",
    "1100000", "1110000", "1101000", "1100100", "1110100", "1101100", "1100010", "1110010",
    "1101010", "1100110", "1110110", "1101110", "1100001", "1110001", "1101001", "1100101",
    "1110101", "1101101", "1100011", "1110011", "1101011", "1100111", "1110111", "1101111",
    "11110000", "11111000", "11110100", "11111100", "11110010", "11111010", "11110110",
    "11111110", "11110001", "11111001", "11110101", "11111101", "11110011", "11111011",
    "11110111", "11111111"};

// k for P = 60 + output position, by the table of ranges.
inline unsigned ReferenceLowBits(size_t position) {
  size_t p = 60 + position;
  if (p < 64) return 0;
  if (p < 128) return 1;
  if (p < 256) return 2;
  if (p < 512) return 3;
  if (p < 1024) return 4;
  if (p < 2048) return 5;
  if (p < 4096) return 6;
  return 7;
}

// Tree method, whole stream; stops at the end symbol or the end of input.
inline Bytes TreeDecode(const Bytes& in) {
  Bytes out;
  if (in.size() < 3) return out;
  unsigned n = in[0] | in[1] << 8;
  if (n > 629 || n < 2) return out;
  unsigned w = in[2];
  BitReader r(in, 3);
  std::vector<unsigned> table(n);
  for (unsigned i = 0; i < n; ++i) {
    if (!r.Has(w)) return out;
    unsigned v = 0;  // only the low 16 bits of a wider value count
    for (unsigned b = 0; b < w; ++b) v |= b < 16 ? r.Bit() << b : (r.Bit(), 0u);
    table[i] = v < n ? v : 0x8000 | ((v - n) & 0x7FFF);
  }
  auto entry = [&](unsigned i) { return i < n ? table[i] : 0x8000u | 256u; };
  for (;;) {
    unsigned i = n - 2, sym;
    for (;;) {
      if (!r.Has(1)) return out;
      unsigned e = entry(i + r.Bit());
      if (e & 0x8000) {
        sym = e & 0x7FFF;
        break;
      }
      i = e;
    }
    if (sym < 256) {
      out.push_back(uint8_t(sym));
      continue;
    }
    if (sym == 256 || sym > 314) return out;
    unsigned len = sym - 254;
    // High part: the code word that the next bits start with.
    size_t at = r.Position();
    unsigned high = 64;
    for (unsigned h = 0; h < 64 && high == 64; ++h) {
      r.Seek(at);
      std::string word = kPositionCodeWords[h];
      bool match = true;
      for (char c : word) match = match && r.Bit() == unsigned(c - '0');
      if (match) high = h;
    }
    r.Seek(at + std::string(kPositionCodeWords[high]).size());
    if (r.Position() > in.size() * 8) return out;
    unsigned k = ReferenceLowBits(out.size());
    if (!r.Has(k)) return out;
    unsigned low = r.Value(k);
    size_t dist = (size_t(high) << k) + low + 1;
    for (unsigned j = 0; j < len; ++j) {
      size_t target = out.size();
      out.push_back(target >= dist ? out[target - dist] : ' ');
    }
  }
}

// The dictionary method's model as the format describes it.
struct LzwModel {
  unsigned width = 1, threshold = 2;
  bool literalMode = true;
  unsigned highest = 0, scan = 1, strings = 0, ringPos = 0;
  int previous = 0;
  std::vector<int> prefix = std::vector<int>(7936, 0);
  std::vector<unsigned> suffix = std::vector<unsigned>(7936, 0), age = std::vector<unsigned>(7936, 0);
  std::vector<unsigned> ring = std::vector<unsigned>(500, 0);
  unsigned lastAssigned = 0;
  bool lastWasReuse = false;

  unsigned Threshold() const { return uint16_t((1u << width) - (literalMode ? 0u : 256u)); }

  // Expands code (with the age refresh) into its string; first byte -1 for
  // a code above the highest entry.
  Bytes Expand(int code, int& first) {
    Bytes s;
    if (code > 0 && unsigned(code) <= highest) {
      int c = code;
      while (c > 0 && c <= 7935 && s.size() < 7936) {
        age[c] = 4;
        s.insert(s.begin(), uint8_t(suffix[c]));
        c = prefix[c];
      }
      if (c < 0 && s.size() < 7936) {
        first = -c - 1;
        s.insert(s.begin(), uint8_t(first));
      } else {  // damaged chain (a loop, or an entry never made)
        if (s.size() < 7936) s.insert(s.begin(), 0xFF);
        first = -1;
      }
    } else if (code < 0) {
      first = -code - 1;
      s.push_back(uint8_t(first));
    } else {
      first = -1;
      s.push_back(0xFF);
    }
    return s;
  }

  void Update(int code, int first) {
    if (previous != 0) {
      if (ring[ringPos]) --strings;
      ring[ringPos] = code > 0;
      if (code > 0) ++strings;
      ringPos = (ringPos + 1) % 500;
      bool wantOn = strings < 375;
      if (wantOn != literalMode) {
        literalMode = wantOn;
        threshold = Threshold();
      }
      unsigned e;
      lastWasReuse = highest == 7935;
      if (lastWasReuse) {
        unsigned best = 257, chosen = 0, start = scan, s = start;
        do {
          s = s == 7935 ? 1 : s + 1;
          if (age[s] < best) {
            chosen = s;
            best = age[s];
          }
          age[s] = (age[s] + 255) % 256;
          if (age[s] == 0) break;
        } while (s != start);
        scan = s;
        e = chosen;
      } else {
        e = ++highest;
        if (uint16_t(highest) >= uint16_t(threshold)) {
          ++width;
          threshold = Threshold();
        }
      }
      prefix[e] = previous;
      suffix[e] = unsigned(first) & 0xFF;
      age[e] = 2;
      lastAssigned = e;
    }
    previous = code;
  }

  // Writes code the way the decoder will read it now.
  void Write(BitWriter& w, int code) const {
    if (literalMode) {
      if (code < 0) w.Put(0, 1).Put(unsigned(-code - 1), 8);
      else w.Put(1, 1).Put(unsigned(code), width);
    } else {
      w.Put(unsigned(code + 256), width);
    }
  }
};

// Repeat layer as described: 0x90 marks, the next byte counts.
struct RepeatLayer {
  bool marker = false;
  uint8_t last = 0;
  void Push(uint8_t b, Bytes& out) {
    if (marker) {
      marker = false;
      if (b == 0) out.push_back(0x90);
      else out.insert(out.end(), size_t(b - 1), last);
    } else if (b == 0x90) {
      marker = true;
    } else {
      out.push_back(b);
      last = b;
    }
  }
};

// Dictionary method, whole stream; stops at the end code or the end of input.
inline Bytes LzwDecode(const Bytes& in, LzwModel* modelOut = nullptr) {
  LzwModel m;
  RepeatLayer rep;
  BitReader r(in);
  Bytes out;
  for (;;) {
    int code;
    if (m.literalMode) {
      if (!r.Has(1)) break;
      unsigned sel = r.Bit();
      unsigned bits = sel ? m.width : 8;
      if (!r.Has(bits)) break;
      unsigned v = r.Value(bits);
      code = sel ? int(v) : -int(v) - 1;
    } else {
      if (!r.Has(m.width)) break;
      code = int(r.Value(m.width)) - 256;
    }
    if (code == 0) break;
    int first;
    Bytes s = m.Expand(code, first);
    m.Update(code, first);
    for (uint8_t b : s) rep.Push(b, out);
  }
  if (modelOut) *modelOut = m;
  return out;
}

}  // namespace tvx::test::reference
