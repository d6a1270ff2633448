/*
 * Feeds a packed stream through a resumable decoder in chunks of bounded size. Start picks the
 * decoder and clears the counters; ChunkBuffer and TakeChunk then fill the chunk, and HandOver
 * passes its unconsumed part on until none is due. State block, chunk and output share one
 * allocation, reused from stream to stream.
 */
#include "formats/codec_stream.h"

#include <algorithm>

namespace tvx::codec {
namespace {

struct Decoder {
  PackMethod method;
  void (*init)(void*);
  int (*decode)(const uint8_t*, uint16_t&, uint8_t*, uint16_t&, void*, bool);
};

// Stored data has no decoder.
constexpr Decoder kDecoders[] = {
    {PackMethod::Tree, TreeLzInit, TreeLzDecode},
    {PackMethod::Dictionary, AgingLzwInit, AgingLzwDecode},
};

size_t StateSize() { return std::max(TreeLzStateSize(), AgingLzwStateSize()); }

}  // namespace

// Both sizes must fit the decoders' 16-bit counts, and at least 1 lets a stream advance.
CodecStream::CodecStream(size_t chunkSize, size_t outputSize)
    : chunkSize_(std::clamp<size_t>(chunkSize, 1, 0xFFFF)),
      outputSize_(std::clamp<size_t>(outputSize, 1, 0xFFFF)),
      memory_(new uint8_t[StateSize() + chunkSize_ + outputSize_]),
      state_(memory_.get()),
      chunk_(state_ + StateSize()),
      output_(chunk_ + chunkSize_) {}

void CodecStream::Start(PackMethod method, uint64_t packedSize, StreamCrc crc) {
  // Stays null for a method not in kDecoders; HandOver then gives the chunk out unchanged.
  decode_ = nullptr;
  for (const Decoder& d : kDecoders) {
    if (d.method != method) continue;
    d.init(state_);
    decode_ = d.decode;
  }
  packedSize_ = packedSize;
  taken_ = produced_ = 0;
  length_ = used_ = 0;
  haveChunk_ = last_ = short_ = false;
  crc_ = 0;
  withCrc_ = crc == StreamCrc::On;
  end_ = packedSize == 0 ? StreamEnd::Complete : StreamEnd::Open;
}

std::span<uint8_t> CodecStream::ChunkBuffer() {
  if (Ended() || HandOverDue()) return {};
  return {chunk_, size_t(std::min<uint64_t>(chunkSize_, packedSize_ - taken_))};
}

void CodecStream::TakeChunk(size_t got) {
  const size_t want = ChunkBuffer().size();
  if (want == 0) return;
  got = std::min(got, want);
  taken_ += got;
  length_ = got;
  used_ = 0;
  haveChunk_ = true;
  short_ = got < want;
  // With 20,000 packed bytes and 16,384-byte chunks, the second chunk wants 3,616 and is last;
  // getting only 3,000 makes it short and last too.
  last_ = short_ || taken_ == packedSize_;
}

// The span points into chunk_ or output_, so it must be used before the next hand-over or chunk
// read.
std::span<const uint8_t> CodecStream::GiveOut(const uint8_t* data, size_t count) {
  produced_ += count;
  if (withCrc_) crc_ = Crc16Update(data, count, crc_);
  return {data, count};
}

std::span<const uint8_t> CodecStream::HandOver() {
  if (!HandOverDue()) return {};
  if (!decode_) {
    used_ = length_;
    if (last_) end_ = StreamEnd::Complete;
    return GiveOut(chunk_, length_);
  }
  uint16_t inCount = uint16_t(length_ - used_);
  uint16_t outCount = uint16_t(outputSize_);
  const int finished = decode_(chunk_ + used_, inCount, output_, outCount, state_, last_);
  used_ += std::min<size_t>(inCount, length_ - used_);
  outCount = uint16_t(std::min<size_t>(outCount, outputSize_));
  // Tested before the no-progress case, since a finishing call may consume and write nothing.
  if (finished == 1) end_ = StreamEnd::Complete;
  else if (inCount == 0 && outCount == 0) end_ = StreamEnd::Stuck;
  return GiveOut(output_, outCount);
}

}  // namespace tvx::codec
