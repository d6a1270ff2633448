// The packing methods of the library and the message module: the resumable
// decoders of the tree method and the dictionary method, CRC-16/ARC, and the
// compressors the building tool uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tvx::codec {

// The packing method of a stream, by its number; None where a library
// record's flags name no method the installer knows.
enum class PackMethod : uint8_t { None = 0, Stored = 2, Dictionary = 10, Tree = 11 };

// State blocks are allocated by the caller with the size the size operation
// reports, initialised once per stream and left untouched between calls.
uint16_t TreeLzStateSize();    // 9462
void TreeLzInit(void* state);
uint16_t AgingLzwStateSize();  // 40214
void AgingLzwInit(void* state);

// On entry inCount is the input available and outCount the output space; on
// return they are the bytes consumed and written. Returns 1 when the stream
// is finished, 0 when the caller must call again (input used up, or output
// full: the caller passes the unconsumed rest again). finalChunk is set when
// the input handed over ends the stream.
int TreeLzDecode(const uint8_t* in, uint16_t& inCount, uint8_t* out, uint16_t& outCount,
                 void* state, bool finalChunk);
int AgingLzwDecode(const uint8_t* in, uint16_t& inCount, uint8_t* out, uint16_t& outCount,
                   void* state, bool finalChunk);

// CRC-16/ARC; callers start at 0 and carry the value from chunk to chunk.
uint16_t Crc16Update(const uint8_t* data, size_t length, uint16_t crc);

// Compressors. Every stream they write decodes completely in one call with
// the final-chunk flag clear and room for the whole output.
std::vector<uint8_t> TreeLzEncode(std::span<const uint8_t> data);
std::vector<uint8_t> AgingLzwEncode(std::span<const uint8_t> data);

// The same compressors streaming: the data is fed in pieces of any size,
// then Finish is called once; the sink receives the packed bytes in order,
// a piece at a time, and they are the bytes the whole-data functions above
// write. Memory stays bounded whatever the data's size.

// Receives packed output.
using ByteSink = std::function<void(std::span<const uint8_t>)>;

// Storage the tree compressor keeps its parsed stream in until the end (one
// code serves the whole stream, so nothing can be written before): written
// in pieces, then rewound once and read back in order.
class SpillStore {
 public:
  virtual ~SpillStore() = default;
  virtual void Write(std::span<const uint8_t> bytes) = 0;
  virtual void Rewind() = 0;
  // Fills `bytes` with the next bytes written; false when fewer are left.
  virtual bool Read(std::span<uint8_t> bytes) = 0;
};

class TreeLzEncoder {
 public:
  // Without a spill store the parsed stream (about the data's size) stays
  // in memory, sized for `expectedSize` bytes of data; with one, all but a
  // megabyte of it goes there.
  explicit TreeLzEncoder(ByteSink sink, SpillStore* spill = nullptr, size_t expectedSize = 0);
  ~TreeLzEncoder();
  TreeLzEncoder(const TreeLzEncoder&) = delete;
  TreeLzEncoder& operator=(const TreeLzEncoder&) = delete;
  void Feed(std::span<const uint8_t> data);
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class AgingLzwEncoder {
 public:
  explicit AgingLzwEncoder(ByteSink sink);
  ~AgingLzwEncoder();
  AgingLzwEncoder(const AgingLzwEncoder&) = delete;
  AgingLzwEncoder& operator=(const AgingLzwEncoder&) = delete;
  void Feed(std::span<const uint8_t> data);
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tvx::codec
