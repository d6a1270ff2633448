// Bit output for the compressors: least significant bit first, a value's
// first bit in its bit 0.
#pragma once

#include <cstdint>
#include <vector>

namespace tvx::codec::detail {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  void Put(uint32_t value, unsigned bits) {  // bits <= 32
    acc_ |= uint64_t(value) << count_;
    count_ += bits;
    if (count_ >= 32) {
      const uint8_t b[4] = {uint8_t(acc_), uint8_t(acc_ >> 8), uint8_t(acc_ >> 16),
                            uint8_t(acc_ >> 24)};
      out_.insert(out_.end(), b, b + 4);
      acc_ >>= 32;
      count_ -= 32;
    }
  }

  // Writes the last partial byte, its unused bits 0.
  void Flush() {
    while (count_ > 0) {
      out_.push_back(uint8_t(acc_));
      acc_ >>= 8;
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  unsigned count_ = 0;
};

}  // namespace tvx::codec::detail
