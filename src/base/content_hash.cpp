/*
 * Hashes bytes fed in pieces and turns the hash into hexadecimal text and back. Update mixes whole
 * 32-byte stripes into four lanes and keeps the rest, at most 31 bytes, in pending_. Value
 * combines lanes, total length and pending bytes in a local variable, so it leaves the state
 * alone. How the input was cut into pieces does not affect the result.
 */
#include "base/content_hash.h"

#include <cstring>

namespace tvx::base {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

uint64_t Rotate(uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); }

// Assembled byte by byte as little-endian, so the hash is the same on every host and p needs no
// alignment.
uint64_t Load64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

uint32_t Load32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t Round(uint64_t lane, uint64_t input) { return Rotate(lane + input * kPrime2, 31) * kPrime1; }

uint64_t Merge(uint64_t hash, uint64_t lane) { return (hash ^ Round(0, lane)) * kPrime1 + kPrime4; }

void Stripe(uint64_t (&lanes)[4], const unsigned char* p) {
  for (int i = 0; i < 4; ++i) lanes[i] = Round(lanes[i], Load64(p + 8 * i));
}

}  // namespace

void ContentHash::Update(const void* data, size_t size) {
  auto p = static_cast<const unsigned char*>(data);
  total_ += size;
  if (pendingSize_ > 0) {
    // Pending bytes come first in the stream, so they are completed before new stripes. With 20
    // held and 20 fed, 12 complete the stripe and 8 are kept.
    const size_t take = std::min(size, sizeof pending_ - pendingSize_);
    std::memcpy(pending_ + pendingSize_, p, take);
    pendingSize_ += take;
    p += take;
    size -= take;
    if (pendingSize_ < sizeof pending_) return;
    Stripe(lanes_, pending_);
    pendingSize_ = 0;
  }
  for (; size >= 32; p += 32, size -= 32) Stripe(lanes_, p);
  std::memcpy(pending_, p, size);
  pendingSize_ = size;
}

uint64_t ContentHash::Value() const {
  uint64_t h;
  // Below 32 bytes no stripe has run and the lanes hold only their start values, so they are left
  // out.
  if (total_ >= 32) {
    h = Rotate(lanes_[0], 1) + Rotate(lanes_[1], 7) + Rotate(lanes_[2], 12) + Rotate(lanes_[3], 18);
    for (uint64_t lane : lanes_) h = Merge(h, lane);
  } else {
    h = kPrime5;
  }
  h += total_;
  const unsigned char* p = pending_;
  size_t left = pendingSize_;
  for (; left >= 8; p += 8, left -= 8) h = Rotate(h ^ Round(0, Load64(p)), 27) * kPrime1 + kPrime4;
  if (left >= 4) {
    h = Rotate(h ^ (uint64_t(Load32(p)) * kPrime1), 23) * kPrime2 + kPrime3;
    p += 4;
    left -= 4;
  }
  for (; left > 0; ++p, --left) h = Rotate(h ^ (*p * kPrime5), 11) * kPrime1;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

void HashText(uint64_t hash, char (&text)[17]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Fills from the back, lowest digit first, so leading zeros are kept: 0xAB ends in "00ab".
  for (int i = 15; i >= 0; --i, hash >>= 4) text[i] = kDigits[hash & 15];
  text[16] = 0;
}

// Upper-case digits are refused, and hash is written only on success.
bool ParseHashText(std::string_view text, uint64_t& hash) {
  if (text.size() != 16) return false;
  uint64_t v = 0;
  for (char c : text) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    v = v << 4 | uint64_t(d);
  }
  hash = v;
  return true;
}

}  // namespace tvx::base
