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

namespace tvx::pack {

namespace {

using formats::RecordMethod;

constexpr size_t kStreamBlock = 1 << 16;

std::vector<uint8_t> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::vector<uint8_t> data;
  std::error_code ec;
  uintmax_t size = fs::file_size(path, ec);
  if (!ec) data.reserve(size_t(size));
  uint8_t block[kStreamBlock];
  while (in) {
    in.read(reinterpret_cast<char*>(block), sizeof block);
    data.insert(data.end(), block, block + in.gcount());
  }
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return data;
}

struct Result {
  PackedFile info;
  std::vector<uint8_t> packed;
};

Result PackInMemory(const PackJob& job) {
  std::vector<uint8_t> data = ReadWhole(job.source);
  Result r;
  r.info.unpackedSize = data.size();
  r.info.crc = codec::Crc16Update(data.data(), data.size(), 0);
  if (data.empty()) {
    r.info.method = formats::RecordMethod::Stored;
    return r;
  }
  r.info.method = job.method;
  r.packed = job.method == formats::RecordMethod::Tree ? codec::TreeLzEncode(data) : codec::AgingLzwEncode(data);
  // Data that does not get smaller is stored as it is.
  if (r.packed.size() >= data.size()) {
    r.info.method = formats::RecordMethod::Stored;
    r.packed = std::move(data);
  }
  r.info.packedSize = r.packed.size();
  return r;
}

PackedFile StreamStored(const PackJob& job, std::ostream& out) {
  std::ifstream in(job.source, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + job.source.string());
  PackedFile info;
  info.method = formats::RecordMethod::Stored;
  std::unique_ptr<uint8_t[]> block(new uint8_t[kStreamBlock]);
  while (in) {
    in.read(reinterpret_cast<char*>(block.get()), kStreamBlock);
    size_t got = size_t(in.gcount());
    if (got == 0) break;
    info.crc = codec::Crc16Update(block.get(), got, info.crc);
    out.write(reinterpret_cast<const char*>(block.get()), std::streamsize(got));
    info.unpackedSize += got;
  }
  if (in.bad()) throw std::runtime_error("cannot read " + job.source.string());
  info.packedSize = info.unpackedSize;
  return info;
}

}  // namespace

void PackFiles(const std::vector<PackJob>& jobs, std::ostream& out, unsigned threads,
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
        r = PackInMemory(jobs[compressed[task]]);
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
        if (!r.packed.empty()) out.write(reinterpret_cast<const char*>(r.packed.data()), std::streamsize(r.packed.size()));
        after(i, r.info);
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
