// Shared body of the decoder fuzz targets. The first four input bytes choose
// the chunking (input chunk and output buffer sizes, varied per call); the
// rest is the packed stream. The output of the chunked run must equal one
// call over the whole stream, and every call must report sane counts and
// make progress.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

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

inline void RunDecoder(const uint8_t* data, size_t size, DecodeFn decode, InitFn init,
                       size_t stateSize, const std::vector<uint8_t>* grown = nullptr) {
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

  // One call: the whole stream, final, the largest output buffer.
  std::vector<uint8_t> state(stateSize), whole(65535);
  init(state.data());
  uint16_t inCount = uint16_t(n), outCount = uint16_t(whole.size());
  int done = decode(stream, inCount, whole.data(), outCount, state.data(), true);
  Check(inCount <= n && outCount <= whole.size());
  whole.resize(outCount);
  const bool wholeComplete = done == 1;

  // Chunked, the way the copy engine calls, sizes drawn from the seed.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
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
  // The chunked output starts with what the single call wrote; when the
  // single call ended the stream, they are equal.
  size_t common = std::min(out.size(), whole.size());
  Check(std::equal(whole.begin(), whole.begin() + long(common), out.begin()));
  if (wholeComplete && ended) Check(out.size() == whole.size());
}

}  // namespace fuzz
