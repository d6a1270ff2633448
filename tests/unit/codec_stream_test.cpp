// The stream driver: chunk sizes, the final chunk, where a stream ends, and
// the count and CRC of what it gives out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_reference.h"
#include "formats/codec.h"
#include "formats/codec_stream.h"

namespace {

using namespace tvx::codec;
using Bytes = std::vector<uint8_t>;

// Settings lines with pseudo-random numbers: packs to about half.
Bytes Text(size_t n) {
  std::string s;
  for (uint32_t x = 1; s.size() < n;) {
    x = x * 1103515245u + 12345u;
    s += "FILES=" + std::to_string(x >> 8) + " DEVICE=C:\\DOS\r\n";
  }
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

Bytes Pack(PackMethod m, const Bytes& data) {
  return m == PackMethod::Tree ? TreeLzEncode(data) : m == PackMethod::Dictionary ? AgingLzwEncode(data) : data;
}

// Drives a stream over `source` as the copy engine does. `limit` caps what
// the source gives (a file that ends early); the sizes of the chunks read
// and of the hand-overs are recorded.
struct Expansion {
  Bytes out;
  std::vector<size_t> chunks, handOvers;
  uint64_t taken = 0;
  bool sourceShort = false;
  StreamEnd end = StreamEnd::Open;
  uint16_t crc = 0;
};

Expansion Drive(PackMethod m, const Bytes& source, uint64_t packedSize, size_t limit = SIZE_MAX,
          CodecStream stream = CodecStream(), StreamCrc crc = StreamCrc::On) {
  Expansion r;
  stream.Start(m, packedSize, crc);
  size_t pos = 0;
  while (!stream.Ended()) {
    const std::span<uint8_t> chunk = stream.ChunkBuffer();
    r.chunks.push_back(chunk.size());
    const size_t got = std::min({chunk.size(), source.size() - pos, limit - pos});
    std::memcpy(chunk.data(), source.data() + pos, got);
    pos += got;
    stream.TakeChunk(got);
    while (stream.HandOverDue()) {
      const std::span<const uint8_t> piece = stream.HandOver();
      r.handOvers.push_back(piece.size());
      r.out.insert(r.out.end(), piece.begin(), piece.end());
    }
  }
  EXPECT_EQ(stream.Produced(), r.out.size());
  EXPECT_TRUE(stream.ChunkBuffer().empty());
  r.taken = stream.PackedTaken();
  r.sourceShort = stream.SourceShort();
  r.end = stream.End();
  r.crc = stream.Crc();
  return r;
}

uint16_t CrcOf(const Bytes& b) { return Crc16Update(b.data(), b.size(), 0); }

TEST(CodecStream, StoredDataGoesOutInTheChunksRead) {
  const Bytes data = Text(40000);
  Expansion r = Drive(PackMethod::Stored, data, data.size());
  EXPECT_EQ(r.chunks, (std::vector<size_t>{16384, 16384, 7232}));
  EXPECT_EQ(r.handOvers, r.chunks);
  EXPECT_EQ(r.out, data);
  EXPECT_EQ(r.end, StreamEnd::Complete);
  EXPECT_EQ(r.crc, CrcOf(data));
}

TEST(CodecStream, PackedSizeZeroEndsAtOnce) {
  for (PackMethod m : {PackMethod::Stored, PackMethod::Tree, PackMethod::Dictionary}) {
    Expansion r = Drive(m, {}, 0);
    EXPECT_TRUE(r.chunks.empty());
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.end, StreamEnd::Complete);
    EXPECT_EQ(r.crc, 0);
  }
}

TEST(CodecStream, BothMethodsExpandWithTheirCrc) {
  const Bytes data = Text(300000);
  for (PackMethod m : {PackMethod::Tree, PackMethod::Dictionary}) {
    const Bytes packed = Pack(m, data);
    Expansion r = Drive(m, packed, packed.size());
    EXPECT_EQ(r.out, data);
    EXPECT_EQ(r.crc, CrcOf(data));
    EXPECT_EQ(r.end, StreamEnd::Complete);
    for (size_t i = 0; i + 1 < r.chunks.size(); ++i) EXPECT_EQ(r.chunks[i], kStreamChunk);
    for (size_t n : r.handOvers) EXPECT_LE(n, kStreamChunk);
    // Small chunks and buffers give the same.
    Expansion small = Drive(m, packed, packed.size(), SIZE_MAX, CodecStream(7, 61));
    EXPECT_EQ(small.out, data);
    // A caller that keeps its own CRC.
    Expansion own = Drive(m, packed, packed.size(), SIZE_MAX, CodecStream(), StreamCrc::Off);
    EXPECT_EQ(own.out, data);
    EXPECT_EQ(own.crc, 0);
  }
}

TEST(CodecStream, TheLastChunkIsHandedOverUntilTheDecoderEnds) {
  // 100,000 equal bytes pack into one chunk that expands into seven buffers.
  const Bytes data(100000, 'z');
  for (PackMethod m : {PackMethod::Tree, PackMethod::Dictionary}) {
    const Bytes packed = Pack(m, data);
    ASSERT_LT(packed.size(), kStreamChunk);
    Expansion r = Drive(m, packed, packed.size());
    EXPECT_EQ(r.chunks.size(), 1u);
    EXPECT_GE(r.handOvers.size(), 7u);
    EXPECT_EQ(r.out, data);
  }
}

TEST(CodecStream, AnEndBeforeTheLastPackedByteLeavesTheRestUnread) {
  const Bytes data = Text(5000);
  for (PackMethod m : {PackMethod::Tree, PackMethod::Dictionary}) {
    Bytes packed = Pack(m, data);
    const size_t streamSize = packed.size();
    packed.insert(packed.end(), 50000, 0xA5);
    Expansion r = Drive(m, packed, packed.size());
    EXPECT_EQ(r.out, data);
    EXPECT_EQ(r.end, StreamEnd::Complete);
    EXPECT_EQ(r.chunks.size(), 1u);  // the decoder ended within the first chunk
    EXPECT_EQ(r.taken, kStreamChunk);
    EXPECT_LT(streamSize, r.taken);
  }
}

TEST(CodecStream, AShortSourceMakesTheLastChunk) {
  // The source ends 100 bytes into the second chunk: that chunk is handed
  // over with the final flag, its output stands, no more is read.
  const Bytes data = Text(400000);
  for (PackMethod m : {PackMethod::Stored, PackMethod::Tree, PackMethod::Dictionary}) {
    const Bytes packed = Pack(m, data);
    ASSERT_GT(packed.size(), 3 * kStreamChunk);
    const size_t cut = kStreamChunk + 100;
    Expansion r = Drive(m, packed, packed.size(), cut);
    EXPECT_TRUE(r.sourceShort);
    EXPECT_EQ(r.taken, cut);
    EXPECT_EQ(r.chunks, (std::vector<size_t>{kStreamChunk, kStreamChunk}));
    const Bytes part(packed.begin(), packed.begin() + long(cut));
    const Bytes expect = m == PackMethod::Tree         ? tvx::test::reference::TreeDecode(part)
                         : m == PackMethod::Dictionary ? tvx::test::reference::LzwDecode(part)
                                                       : part;
    EXPECT_EQ(r.out, expect);
    EXPECT_EQ(r.crc, CrcOf(expect));
  }
}

TEST(CodecStream, ChunksNeverPassThePackedSize) {
  const Bytes data = Text(20000);
  Expansion r = Drive(PackMethod::Stored, data, 20000);
  EXPECT_EQ(r.chunks, (std::vector<size_t>{16384, 3616}));
  // A packed size shorter than the stream: the final flag on its last byte
  // ends the decoding there.
  const Bytes packed = Pack(PackMethod::Tree, Text(200000));
  r = Drive(PackMethod::Tree, packed, 20000);
  EXPECT_EQ(r.taken, 20000u);
  EXPECT_FALSE(r.sourceShort);
  const Bytes part(packed.begin(), packed.begin() + 20000);
  EXPECT_EQ(r.out, tvx::test::reference::TreeDecode(part));
}

}  // namespace
