// Shared body of the decoder fuzz targets. The first four input bytes choose
// the chunking; the rest is the packed stream. It is expanded three ways:
// through the stream driver as the copy engine does (16,384-byte chunks and
// output), through the driver with small sizes drawn from the seed, and by
// calling the decoder directly with sizes varied per call. The outputs must
// agree, every call must report sane counts and make progress, and the
// driver's count and CRC must match what it gave out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "formats/codec.h"
#include "formats/codec_stream.h"

namespace fuzz {

using DecodeFn = int (*)(const uint8_t*, uint16_t&, uint8_t*, uint16_t&, void*, bool);
using InitFn = void (*)(void*);

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A valid stream of a long text without its last bytes: fuzz input put after
// it is decoded with a well-grown model (for the dictionary method, a full
// dictionary) instead of a fresh one.
inline std::vector<uint8_t> GrownPrefix(std::vector<uint8_t> (*encode)(std::span<const uint8_t>)) {
  std::vector<uint8_t> text;
  uint32_t x = 7;
  static const char* words[] = {"the ", "disk ", "files ", "C:\\TARVENIX ", "install ", "of ",
                                "a ", "directory ", "\r\n", "copy ", "AUTOEXEC.BAT ", "setup "};
  while (text.size() < 60000) {
    x = x * 1103515245u + 12345u;
    const char* w = words[(x >> 16) % 12];
    text.insert(text.end(), w, w + std::strlen(w));
    if ((x >> 8) % 7 == 0) text.push_back(uint8_t(x >> 3));
  }
  std::vector<uint8_t> packed = encode(text);
  packed.resize(std::min<size_t>(packed.size() - 2, 40000));
  return packed;
}

// Expands the stream through the driver, at most `cap` bytes of output.
inline std::vector<uint8_t> ThroughDriver(tvx::codec::PackMethod method, const uint8_t* stream, size_t n,
                                          size_t chunkSize, size_t outputSize, size_t cap, bool& complete) {
  tvx::codec::CodecStream driver(chunkSize, outputSize);
  driver.Start(method, n);
  std::vector<uint8_t> out;
  size_t pos = 0;
  while (!driver.Ended() && out.size() < cap) {
    const std::span<uint8_t> chunk = driver.ChunkBuffer();
    Check(!chunk.empty() && chunk.size() <= chunkSize && chunk.size() <= n - pos);
    std::memcpy(chunk.data(), stream + pos, chunk.size());
    pos += chunk.size();
    driver.TakeChunk(chunk.size());
    while (driver.HandOverDue() && out.size() < cap) {
      const std::span<const uint8_t> piece = driver.HandOver();
      Check(piece.size() <= outputSize);
      out.insert(out.end(), piece.begin(), piece.end());
    }
  }
  Check(driver.Produced() == out.size() && !driver.SourceShort());
  Check(driver.Crc() == tvx::codec::Crc16Update(out.data(), out.size(), 0));
  // With room in the output buffer a decoder always consumes or writes.
  Check(driver.End() != tvx::codec::StreamEnd::Stuck);
  complete = driver.End() == tvx::codec::StreamEnd::Complete;
  return out;
}

inline void RunDecoder(const uint8_t* data, size_t size, tvx::codec::PackMethod method, DecodeFn decode,
                       InitFn init, size_t stateSize, const std::vector<uint8_t>* grown = nullptr) {
  if (size < 4 || size > 20000) return;
  uint32_t seed;
  std::memcpy(&seed, data, 4);
  std::vector<uint8_t> joined;
  const uint8_t* stream = data + 4;
  size_t n = size - 4;
  const bool afterGrown = grown && (seed & 0x80000000u);
  if (afterGrown) {
    joined = *grown;
    joined.insert(joined.end(), stream, stream + n);
    stream = joined.data();
    n = joined.size();
  }
  constexpr size_t kOutputCap = 1 << 17;  // enough to reach every state; keeps runs short
  size_t calls = 0;

  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  // The copy engine's way, then the driver with small sizes.
  bool complete = false, smallComplete = false;
  const std::vector<uint8_t> whole =
      ThroughDriver(method, stream, n, tvx::codec::kStreamChunk, tvx::codec::kStreamChunk, kOutputCap, complete);
  const size_t smallChunk = 1 + next() % 700, smallOutput = 1 + next() % 700;
  const std::vector<uint8_t> small =
      ThroughDriver(method, stream, n, smallChunk, smallOutput, kOutputCap, smallComplete);
  const size_t firstCommon = std::min(small.size(), whole.size());
  Check(std::equal(whole.begin(), whole.begin() + long(firstCommon), small.begin()));
  if (complete && smallComplete && whole.size() < kOutputCap && small.size() < kOutputCap)
    Check(small.size() == whole.size());

  // Calling the decoder directly, sizes drawn from the seed for every call.
  std::vector<uint8_t> state(stateSize);
  // After a grown prefix only large chunks, so the calls reach the fuzz data.
  const unsigned inMode = afterGrown ? 2 + next() % 2 : next() % 4, outMode = next() % 4;
  auto draw = [&](unsigned mode) -> size_t {
    switch (mode) {
      case 0: return 1 + next() % 4;
      case 1: return 1 + next() % 64;
      case 2: return 1 + next() % 4096;
      default: return 16384;
    }
  };
  init(state.data());
  std::vector<uint8_t> out, buffer(16384);
  size_t pos = 0;
  bool ended = false;
  while (!ended && out.size() < kOutputCap && calls < 20000) {
    size_t chunk = std::min(draw(inMode), n - pos);
    bool last = pos + chunk == n;
    size_t offset = 0;
    while ((offset < chunk || last) && out.size() < kOutputCap && calls++ < 20000) {
      size_t give = chunk - offset, room = draw(outMode);
      uint16_t in = uint16_t(give), got = uint16_t(room);
      int r = decode(stream + pos + offset, in, buffer.data(), got, state.data(), last);
      Check(in <= give && got <= room);
      out.insert(out.end(), buffer.begin(), buffer.begin() + got);
      offset += in;
      if (r) {
        ended = true;
        break;
      }
      Check(in > 0 || got > 0);  // a call that returns 0 must make progress
    }
    pos += chunk;
  }
  // The outputs agree as far as both go; when both ended the stream, they
  // are equal.
  size_t common = std::min(out.size(), whole.size());
  Check(std::equal(whole.begin(), whole.begin() + long(common), out.begin()));
  if (complete && ended && whole.size() < kOutputCap && out.size() < kOutputCap) Check(out.size() == whole.size());
}

}  // namespace fuzz
