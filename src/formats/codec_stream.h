// The one way a packed stream is expanded: packed data handed over in
// chunks, output given out piece by piece, with the rules for where a
// stream ends. The installer's copy engine, tarvenix-pack's verify and
// extract, and `tarvenix-pack expand` all drive their decoding through it.
//
//   stream.Start(method, packedSize);
//   while (!stream.Ended()) {
//     std::span<uint8_t> chunk = stream.ChunkBuffer();   // read up to chunk.size() bytes
//     stream.TakeChunk(got);                             // fewer: the source ended early
//     while (stream.HandOverDue()) Use(stream.HandOver());
//   }
//
// The rules:
// - A chunk holds at most the chunk size (16,384 bytes) and never more than
//   the packed bytes not yet taken. It is the last chunk when it reaches the
//   packed size, or when the source gave fewer bytes than asked (then
//   SourceShort() tells).
// - Each chunk is handed to the decoder until it is consumed; the final-chunk
//   flag is set for the last one, and that one is handed over (with its
//   unconsumed rest, possibly nothing) until the decoder reports the end, so
//   output that did not fit the output buffer still comes out.
// - The stream has ended when the decoder reports the end. With the flag set
//   the decoders also report the end when their input runs out: a stream
//   shorter than recorded ends there, and the caller's CRC check or size
//   check reports it. A decoder that reports the end before the last packed
//   byte ends the stream all the same: the rest is never read.
// - A hand-over that returns without consuming or writing anything cannot
//   make progress: the stream ends there, as Stuck (a sound decoder never
//   does this with room in its output buffer).
// - Stored data goes out chunk by chunk as it was read, and ends with the
//   last chunk. A packed size of 0 ends at once with nothing written.
// - The CRC-16 runs over everything given out, unless the caller keeps its
//   own (the copy engine's is the one of what the file took).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "formats/codec.h"

namespace tvx::codec {

inline constexpr size_t kStreamChunk = 16384;

enum class StreamCrc : uint8_t { On, Off };

enum class StreamEnd : uint8_t {
  Open,      // still expanding
  Complete,  // the decoder reported the end; stored data: its last chunk went out
  Stuck,     // a hand-over made no progress
};

class CodecStream {
 public:
  // The installer's sizes by default; tests and fuzzers choose others (each
  // at most 65,535, the decoders' count limit).
  explicit CodecStream(size_t chunkSize = kStreamChunk, size_t outputSize = kStreamChunk);

  // Begins a stream of packedSize bytes packed with `method` (Stored, Tree
  // or Dictionary); any earlier stream is forgotten.
  void Start(PackMethod method, uint64_t packedSize, StreamCrc crc = StreamCrc::On);

  bool Ended() const { return end_ != StreamEnd::Open; }
  StreamEnd End() const { return end_; }

  // Where to read the next chunk, sized to what it may hold. Only while the
  // stream has not ended and no hand-over is due.
  std::span<uint8_t> ChunkBuffer();
  // The chunk is in: got bytes of it (fewer than asked: the source ended).
  void TakeChunk(size_t got);

  // True while the current chunk still has to be handed over.
  bool HandOverDue() const {
    return end_ == StreamEnd::Open && haveChunk_ && (used_ < length_ || last_);
  }
  // One hand-over: the output it made (empty when it made none). For stored
  // data, the chunk itself.
  std::span<const uint8_t> HandOver();

  uint64_t PackedTaken() const { return taken_; }  // packed bytes read so far
  bool SourceShort() const { return short_; }
  uint64_t Produced() const { return produced_; }
  uint16_t Crc() const { return crc_; }  // 0 with StreamCrc::Off

 private:
  using DecodeFn = int (*)(const uint8_t*, uint16_t&, uint8_t*, uint16_t&, void*, bool);

  std::span<const uint8_t> GiveOut(const uint8_t* data, size_t count);

  size_t chunkSize_, outputSize_;
  std::unique_ptr<uint8_t[]> memory_;  // state block, chunk, output buffer
  uint8_t *state_, *chunk_, *output_;

  DecodeFn decode_ = nullptr;  // none for stored data
  uint64_t packedSize_ = 0, taken_ = 0, produced_ = 0;
  size_t length_ = 0, used_ = 0;  // the current chunk and how much of it is consumed
  bool haveChunk_ = false, last_ = false, short_ = false, withCrc_ = true;
  uint16_t crc_ = 0;
  StreamEnd end_ = StreamEnd::Complete;
};

// Expands a packed stream held in memory through `stream`, handing every
// piece of output to use(std::span<const uint8_t>); returns how it ended.
template <typename Use>
StreamEnd ExpandInMemory(CodecStream& stream, PackMethod method, std::span<const uint8_t> packed, Use&& use) {
  stream.Start(method, packed.size());
  size_t pos = 0;
  while (!stream.Ended()) {
    const std::span<uint8_t> chunk = stream.ChunkBuffer();
    std::copy_n(packed.data() + pos, chunk.size(), chunk.data());
    pos += chunk.size();
    stream.TakeChunk(chunk.size());
    while (stream.HandOverDue()) use(stream.HandOver());
  }
  return stream.End();
}

}  // namespace tvx::codec
