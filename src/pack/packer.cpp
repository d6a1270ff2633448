/*
 * Packs a list of files into one output stream in job order, and expands packed data again. Worker
 * threads claim compressed jobs in list order and leave each result in a slot indexed by job. The
 * calling thread walks the jobs, waits for each slot in turn and is the only one to touch the
 * output stream or the callbacks. A mutex guards the slots, the counters, the stop flag and the
 * first failure, and one condition variable wakes both sides. Expanding is separate and
 * single-threaded, pulling from a source and pushing to a sink.
 */
#include "pack/packer.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "formats/codec.h"
#include "formats/codec_stream.h"
#include "pack/spill.h"

namespace tvx::pack {

namespace {


constexpr size_t kStreamBlock = 1 << 16;
// Packed bytes of one file held in memory on their way to the library; the
// rest waits in a temporary file.
constexpr size_t kPackedInMemory = 1 << 20;

// Reads a source in blocks, handing each to `use`; returns the bytes read.
template <class F>
uint64_t ReadSource(const fs::path& path, F&& use) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::unique_ptr<uint8_t[]> block(new uint8_t[kStreamBlock]);
  uint64_t size = 0;
  // The last read normally comes up short and ends the loop, but its bytes are still used first:
  // 100,000 bytes arrive as 65,536 and then 34,464. A size that is an exact multiple of the block
  // takes one more read, which yields 0.
  while (in) {
    in.read(reinterpret_cast<char*>(block.get()), kStreamBlock);
    const size_t got = size_t(in.gcount());
    if (got == 0) break;
    use(std::span<const uint8_t>(block.get(), got));
    size += got;
  }
  // Reaching the end sets only the eof and fail bits, so bad() singles out a real read error.
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return size;
}

// A compressed file's packed form, or none when the file is to be stored
// after all (streamed from its source when its turn comes).
struct Result {
  PackedFile info;
  std::unique_ptr<Spill> packed;
};

Result PackStreaming(const PackJob& job, const fs::path& spillFolder) {
  Result r;
  r.packed = std::make_unique<Spill>(spillFolder, kPackedInMemory);
  Spill& packed = *r.packed;
  const codec::ByteSink sink = [&](std::span<const uint8_t> piece) { packed.Write(piece); };
  // Declared before the encoder, which gets a raw pointer to it: locals are destroyed in reverse
  // order, so this one outlives the encoder.
  std::unique_ptr<Spill> parsed;
  std::optional<codec::TreeLzEncoder> tree;
  std::optional<codec::AgingLzwEncoder> dictionary;
  if (job.method == codec::PackMethod::Tree) {
    parsed = std::make_unique<Spill>(spillFolder, 0);
    tree.emplace(sink, parsed.get());
  } else {
    dictionary.emplace(sink);
  }
  uint16_t crc = 0;
  const uint64_t size = ReadSource(job.source, [&](std::span<const uint8_t> block) {
    crc = codec::Crc16Update(block.data(), block.size(), crc);
    if (tree) tree->Feed(block);
    else dictionary->Feed(block);
  });
  r.info.unpackedSize = size;
  r.info.crc = crc;
  // An empty file keeps its empty Spill, so the writer copies nothing and uses this info with both
  // sizes 0.
  if (size == 0) {
    r.info.method = codec::PackMethod::Stored;
    return r;
  }
  if (tree) tree->Finish();
  else dictionary->Finish();
  r.info.method = job.method;
  // Read after Finish so that the encoder's last output counts. An equal size is dropped too:
  // 1,000 bytes packed to 1,000 are stored.
  r.info.packedSize = packed.Size();
  // Data that does not get smaller is stored as it is.
  if (packed.Size() >= size) r.packed.reset();
  return r;
}

// Reads the source afresh and takes size and CRC from this pass, so the record matches the bytes
// written even for a file a worker had already read.
PackedFile StreamStored(const PackJob& job, std::ostream& out) {
  PackedFile info;
  info.method = codec::PackMethod::Stored;
  info.unpackedSize = ReadSource(job.source, [&](std::span<const uint8_t> block) {
    info.crc = codec::Crc16Update(block.data(), block.size(), info.crc);
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
  });
  info.packedSize = info.unpackedSize;
  return info;
}

}  // namespace

void PackFiles(const std::vector<PackJob>& jobs, std::ostream& out, const fs::path& spillFolder, unsigned threads,
               const std::function<void(size_t)>& before,
               const std::function<void(size_t, const PackedFile&)>& after) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // Only the compressed files go to the workers; stored ones are streamed
  // by the writer when their turn comes.
  std::vector<size_t> compressed;
  for (size_t i = 0; i < jobs.size(); ++i)
    if (jobs[i].method != codec::PackMethod::Stored) compressed.push_back(i);
  // With nothing to compress this gives 0 threads, and the writer does everything without waiting.
  threads = unsigned(std::min<size_t>(threads, compressed.size()));

  const size_t window = std::max<size_t>(2, size_t(threads) * 2);  // results held at most
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<Result>> results(jobs.size());
  std::exception_ptr failure;
  size_t nextTask = 0;     // index into `compressed`
  size_t writtenUpTo = 0;  // tasks below this have been written
  bool stop = false;

  auto worker = [&] {
    for (;;) {
      size_t task;
      {
        std::unique_lock lock(mutex);
        // Keeps workers from running far ahead of the writer. With 4 threads the window is 8, so
        // once 3 tasks are taken, tasks up to index 10 may start.
        changed.wait(lock, [&] { return stop || nextTask >= compressed.size() || nextTask < writtenUpTo + window; });
        if (stop || nextTask >= compressed.size()) return;
        task = nextTask++;
      }
      std::optional<Result> r;
      std::exception_ptr error;
      try {
        r = PackStreaming(jobs[compressed[task]], spillFolder);
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard lock(mutex);
      // Only the first error is kept. It is recorded under the same lock as the stop flag, before
      // the writer is woken.
      if (error && !failure) failure = error;
      if (error) stop = true;
      results[compressed[task]] = std::move(r);
      changed.notify_all();
    }
  };

  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  // Must run on every way out once the threads exist: they use this function's locals by
  // reference, and destroying a joinable thread ends the program.
  auto finish = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    for (auto& t : pool) t.join();
  };

  try {
    size_t task = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (jobs[i].method == codec::PackMethod::Stored) {
        before(i);
        after(i, StreamStored(jobs[i], out));
      } else {
        Result r;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return failure || results[i].has_value(); });
          // Checked before the slot, so a failure in a later file ends the run even if this one is
          // ready.
          if (failure) std::rethrow_exception(failure);
          r = std::move(*results[i]);
          results[i].reset();
          // Moves the window on when the result is taken, not when it is written, so workers can
          // go on during the copy.
          writtenUpTo = ++task;
        }
        changed.notify_all();
        before(i);
        if (r.packed) {
          r.packed->CopyTo(out);
          after(i, r.info);
        } else {
          after(i, StreamStored(jobs[i], out));
        }
      }
      if (!out) throw std::runtime_error("writing the library failed");
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

ExpandResult ExpandData(codec::PackMethod method, uint64_t packedSize, const PackedSource& source,
                        const ExpandSink& sink) {
  ExpandResult res;
  if (method == codec::PackMethod::None) {
    res.problem = "no known packing method in the flags";
    return res;
  }
  codec::CodecStream stream;
  stream.Start(method, packedSize);
  while (!stream.Ended()) {
    const std::span<uint8_t> chunk = stream.ChunkBuffer();
    const long got = source(chunk.data(), chunk.size());
    if (got < 0) {
      res.problem = "read error in the packed data";
      return res;
    }
    stream.TakeChunk(size_t(got));
    while (stream.HandOverDue()) {
      const std::span<const uint8_t> out = stream.HandOver();
      res.produced = stream.Produced();
      res.crc = stream.Crc();
      // A refusing sink ends the run with ok false and problem empty, which tells a stop by the
      // caller from an error. The refused piece is already counted in produced and crc.
      if (!out.empty() && !sink(out)) return res;
    }
  }
  // Like the installer, what a short chunk held is expanded before the
  // shortage is reported.
  if (stream.SourceShort()) {
    // With packedSize 1,000 and 900 bytes taken, the message says 100 bytes early.
    res.problem = "the packed data ends " + std::to_string(packedSize - stream.PackedTaken()) + " bytes early";
    return res;
  }
  if (stream.End() == codec::StreamEnd::Stuck) {
    res.problem = "the decoder makes no progress (damaged data)";
    return res;
  }
  res.ok = true;
  return res;
}

}  // namespace tvx::pack
