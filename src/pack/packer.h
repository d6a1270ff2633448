// Packing the product's files into library data, in record order, with the
// compression of several files running in parallel; and expanding library
// data again, chunk by chunk as the installer does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "formats/codec.h"

namespace tvx::pack {

namespace fs = std::filesystem;

struct PackJob {
  fs::path source;
  codec::PackMethod method = codec::PackMethod::Tree;
};

struct PackedFile {
  codec::PackMethod method = codec::PackMethod::Stored;  // an empty file is stored
  uint64_t unpackedSize = 0;
  uint64_t packedSize = 0;
  uint16_t crc = 0;
};

// Packs every job in order into `out`. `before(i)` is called just before job
// i's data is written (the caller notes the position), `after(i, packed)`
// right after. Every file is read and packed in blocks, several at once,
// and written as its turn comes; a packed form that is not smaller than the
// file is dropped and the file stored. Memory does not grow with the files'
// sizes: packed data beyond a megabyte per file waits in temporary files in
// `spillFolder`. `threads` 0 takes the machine's count. Throws
// std::runtime_error when a source cannot be read.
void PackFiles(const std::vector<PackJob>& jobs, std::ostream& out, const fs::path& spillFolder, unsigned threads,
               const std::function<void(size_t)>& before,
               const std::function<void(size_t, const PackedFile&)>& after);

// Receives expanded data; returns false to stop.
using ExpandSink = std::function<bool(std::span<const uint8_t>)>;
// Supplies packed data: fills up to `want` bytes, returns the count (less only
// at the end of the data) or -1 on a read error.
using PackedSource = std::function<long(uint8_t* buffer, size_t want)>;

struct ExpandResult {
  bool ok = false;        // the method is known and the stream ended where it should
  std::string problem;    // what went wrong otherwise
  uint64_t produced = 0;
  uint16_t crc = 0;
};

// Expands `packedSize` bytes of data packed with `method` the way the
// installer's copy does (formats/codec_stream.h has the rules): chunks of at
// most 16,384 bytes in and out, the final-chunk flag on the chunk that holds
// the last packed byte or on a chunk the source could not fill.
ExpandResult ExpandData(codec::PackMethod method, uint64_t packedSize, const PackedSource& source,
                        const ExpandSink& sink);

}  // namespace tvx::pack
