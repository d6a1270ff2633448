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
#include "pack/spill.h"

namespace tvx::pack {

namespace {

using formats::RecordMethod;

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
  while (in) {
    in.read(reinterpret_cast<char*>(block.get()), kStreamBlock);
    const size_t got = size_t(in.gcount());
    if (got == 0) break;
    use(std::span<const uint8_t>(block.get(), got));
    size += got;
  }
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
  std::unique_ptr<Spill> parsed;
  std::optional<codec::TreeLzEncoder> tree;
  std::optional<codec::AgingLzwEncoder> dictionary;
  if (job.method == formats::RecordMethod::Tree) {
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
  if (size == 0) {
    r.info.method = formats::RecordMethod::Stored;
    return r;
  }
  if (tree) tree->Finish();
  else dictionary->Finish();
  r.info.method = job.method;
  r.info.packedSize = packed.Size();
  // Data that does not get smaller is stored as it is.
  if (packed.Size() >= size) r.packed.reset();
  return r;
}

PackedFile StreamStored(const PackJob& job, std::ostream& out) {
  PackedFile info;
  info.method = formats::RecordMethod::Stored;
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
    if (jobs[i].method != formats::RecordMethod::Stored) compressed.push_back(i);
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
      if (error && !failure) failure = error;
      if (error) stop = true;
      results[compressed[task]] = std::move(r);
      changed.notify_all();
    }
  };

  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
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
      if (jobs[i].method == formats::RecordMethod::Stored) {
        before(i);
        after(i, StreamStored(jobs[i], out));
      } else {
        Result r;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return failure || results[i].has_value(); });
          if (failure) std::rethrow_exception(failure);
          r = std::move(*results[i]);
          results[i].reset();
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

ExpandResult ExpandData(formats::RecordMethod method, uint64_t packedSize, const PackedSource& source,
                        const ExpandSink& sink) {
  constexpr size_t kChunk = 16384;
  ExpandResult res;
  std::unique_ptr<uint8_t[]> in(new uint8_t[kChunk]);
  std::unique_ptr<uint8_t[]> out(new uint8_t[kChunk]);
  auto emit = [&](const uint8_t* p, size_t n) {
    res.crc = codec::Crc16Update(p, n, res.crc);
    res.produced += n;
    return sink(std::span<const uint8_t>(p, n));
  };
  if (method == formats::RecordMethod::None) {
    res.problem = "no known packing method in the flags";
    return res;
  }
  if (packedSize == 0) {
    res.ok = true;
    return res;
  }
  std::unique_ptr<uint8_t[]> state;
  using Decoder = int (*)(const uint8_t*, uint16_t&, uint8_t*, uint16_t&, void*, bool);
  Decoder decode = nullptr;
  if (method == formats::RecordMethod::Tree) {
    state.reset(new uint8_t[codec::TreeLzStateSize()]);
    codec::TreeLzInit(state.get());
    decode = codec::TreeLzDecode;
  } else if (method == formats::RecordMethod::Dictionary) {
    state.reset(new uint8_t[codec::AgingLzwStateSize()]);
    codec::AgingLzwInit(state.get());
    decode = codec::AgingLzwDecode;
  }
  uint64_t left = packedSize;
  bool finished = false;
  while (left > 0 && !finished) {
    size_t want = size_t(std::min<uint64_t>(kChunk, left));
    long got = source(in.get(), want);
    if (got < 0) {
      res.problem = "read error in the packed data";
      return res;
    }
    if (size_t(got) < want) {
      res.problem = "the packed data ends " + std::to_string(left - uint64_t(got)) + " bytes early";
      return res;
    }
    left -= want;
    const bool last = left == 0;
    if (!decode) {
      if (!emit(in.get(), want)) return res;
      continue;
    }
    size_t used = 0;
    while (used < want && !finished) {
      uint16_t inCount = uint16_t(want - used);
      uint16_t outCount = uint16_t(kChunk);
      int done = decode(in.get() + used, inCount, out.get(), outCount, state.get(), last);
      used += inCount;
      if (outCount && !emit(out.get(), outCount)) return res;
      finished = done == 1;
      if (!finished && inCount == 0 && outCount == 0) {
        res.problem = "the decoder makes no progress (damaged data)";
        return res;
      }
    }
    // A stream may end before its last bytes (look-ahead padding); like the
    // installer, reading stops at the end.
  }
  // Output that did not fit the last call is still waiting in the decoder.
  while (decode && !finished) {
    uint16_t inCount = 0;
    uint16_t outCount = uint16_t(kChunk);
    int done = decode(in.get(), inCount, out.get(), outCount, state.get(), true);
    if (outCount && !emit(out.get(), outCount)) return res;
    finished = done == 1;
    if (!finished && outCount == 0) {
      res.problem = "the packed data ends before the stream does";
      return res;
    }
  }
  res.ok = true;
  return res;
}

}  // namespace tvx::pack
