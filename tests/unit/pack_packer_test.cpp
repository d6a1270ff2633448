/*
 * Runs packing and expanding against each other. ExpandData reads packed bytes through a callback,
 * here served from memory by Source, and hands the expanded bytes to a second callback. PackFiles
 * writes the packed forms of a list of jobs one after another into a single stream and reports
 * each through callbacks, from which the tests work out where a file's data lies. The pieces are
 * then expanded again, or compared with what the whole-data encoders produce.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "formats/codec.h"
#include "pack/packer.h"
#include "support/harness.h"

using namespace tvx::pack;
using tvx::codec::PackMethod;

namespace {

// Repetitive text that packs well and is the same on each run. The numbers cycle from 0 to 96, and
// the last line may be cut to reach exactly n bytes.
std::string Text(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "entry " + std::to_string(i % 97) + " of the list\r\n";
  s.resize(n);
  return s;
}

// A source over a string that records the size of every read.
struct Source {
  explicit Source(std::string d) : data(std::move(d)) {}
  std::string data;
  size_t pos = 0;
  std::vector<size_t> reads;
  PackedSource Get() {
    // The callback keeps a pointer to this Source, which must stay alive and in place while it is
    // used.
    return [this](uint8_t* buf, size_t want) -> long {
      // Records what was asked for, not what was delivered; near the end of the data the two can
      // differ.
      reads.push_back(want);
      size_t n = std::min(want, data.size() - pos);
      std::memcpy(buf, data.data() + pos, n);
      pos += n;
      return long(n);
    };
  }
};

}  // namespace

TEST(Expand, StoredDataInChunksOf16384) {
  Source src(std::string(40000, 'q'));
  std::string out;
  ExpandResult r = ExpandData(PackMethod::Stored, 40000, src.Get(), [&](std::span<const uint8_t> d) {
    out.append(reinterpret_cast<const char*>(d.data()), d.size());
    return true;
  });
  EXPECT_TRUE(r.ok);
  // 40,000 bytes are two full chunks of 16,384 and a rest of 7,232, so the last request asks for
  // no more than is left.
  EXPECT_EQ(src.reads, (std::vector<size_t>{16384, 16384, 7232}));
  EXPECT_EQ(out, std::string(40000, 'q'));
  EXPECT_EQ(r.crc, tvx::codec::Crc16Update(reinterpret_cast<const uint8_t*>(out.data()), out.size(), 0));
}

TEST(Expand, BothMethodsExpandAcrossChunksAndOutputBuffers) {
  const std::string text = Text(300000);
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  for (PackMethod m : {PackMethod::Tree, PackMethod::Dictionary}) {
    auto packed = m == PackMethod::Tree ? tvx::codec::TreeLzEncode(bytes) : tvx::codec::AgingLzwEncode(bytes);
    Source src(std::string(packed.begin(), packed.end()));
    std::string out;
    // The size passed is that of the packed data. The end of the output comes from the packed
    // stream itself.
    ExpandResult r = ExpandData(m, packed.size(), src.Get(), [&](std::span<const uint8_t> d) {
      out.append(reinterpret_cast<const char*>(d.data()), d.size());
      return true;
    });
    EXPECT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(out.size(), text.size());
    // Compared inside EXPECT_TRUE so that a failure does not print 300,000 characters.
    EXPECT_TRUE(out == text);
    EXPECT_EQ(r.produced, text.size());
  }
}

TEST(Expand, ProblemsAreReported) {
  // Data that ends early: what it holds is expanded, as the installer
  // writes it, then the shortage is reported.
  Source shortSrc(std::string(100, 'x'));
  size_t given = 0;
  // 200 bytes are promised and 100 are there, hence "100 bytes early" in the message.
  ExpandResult r = ExpandData(PackMethod::Stored, 200, shortSrc.Get(), [&](auto d) {
    given += d.size();
    return true;
  });
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.problem.find("100 bytes early"), std::string::npos) << r.problem;
  EXPECT_EQ(given, 100u);
  EXPECT_EQ(r.produced, 100u);
  const std::string text = Text(100000);
  auto packed = tvx::codec::TreeLzEncode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  Source cut(std::string(packed.begin(), packed.begin() + long(packed.size() / 2)));
  std::string out;
  // The full packed size is given although the source holds half of it. The output must then be a
  // true beginning of the text, longer than a quarter but not complete.
  r = ExpandData(PackMethod::Tree, packed.size(), cut.Get(), [&](std::span<const uint8_t> d) {
    out.append(reinterpret_cast<const char*>(d.data()), d.size());
    return true;
  });
  EXPECT_FALSE(r.ok);
  EXPECT_GT(out.size(), text.size() / 4);
  EXPECT_LT(out.size(), text.size());
  EXPECT_EQ(text.compare(0, out.size(), out), 0);

  Source any("abc");
  r = ExpandData(PackMethod::None, 3, any.Get(), [](auto) { return true; });
  EXPECT_FALSE(r.ok);

  // Zero packed bytes count as success with no output, even for a method that would otherwise
  // expect a coded stream.
  ExpandResult empty = ExpandData(PackMethod::Tree, 0, any.Get(), [](auto) { return true; });
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.produced, 0u);
}

TEST(Pack, FilesAreWrittenInOrderWhateverTheThreads) {
  tvx::test::TempDir dir;
  std::vector<PackJob> jobs;
  std::vector<std::string> contents;
  // The fixed seed gives the same file sizes on each run.
  std::mt19937 rng(9);
  for (int i = 0; i < 24; ++i) {
    std::string c = i % 3 == 0 ? std::string(size_t(rng() % 5000), char('a' + i)) : Text(size_t(rng() % 60000));
    // File 5 asks for Dictionary (5 % 3 is 2), yet an empty file is expected to come out as
    // Stored.
    if (i == 5) c.clear();
    contents.push_back(c);
    fs::path p = dir / ("f" + std::to_string(i));
    tvx::test::WriteFile(p, c);
    jobs.push_back({p, i % 3 == 0 ? PackMethod::Stored : i % 3 == 1 ? PackMethod::Tree : PackMethod::Dictionary});
  }
  for (unsigned threads : {1u, 4u}) {
    std::ostringstream out;
    std::vector<size_t> order;
    std::vector<PackedFile> packed(jobs.size());
    std::vector<uint64_t> at(jobs.size());
    uint64_t pos = 0;
    // The first callback notes where a file begins, the second moves the position on by its packed
    // size. This holds only if both calls for one file come before those for the next, which the
    // checks on order and total size below confirm.
    PackFiles(jobs, out, dir.path(), threads, [&](size_t i) { order.push_back(i); at[i] = pos; },
              [&](size_t i, const PackedFile& p) { packed[i] = p; pos += p.packedSize; });
    ASSERT_EQ(order.size(), jobs.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
    const std::string all = out.str();
    EXPECT_EQ(all.size(), pos);
    for (size_t i = 0; i < jobs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(packed[i].unpackedSize, contents[i].size());
      if (contents[i].empty()) {
        EXPECT_EQ(packed[i].method, PackMethod::Stored);
      }
      // Cuts this file's bytes out of the common stream and expands them by the reported method,
      // which can differ from the one the job asked for.
      Source src(all.substr(at[i], packed[i].packedSize));
      std::string got;
      ExpandResult r = ExpandData(packed[i].method, packed[i].packedSize, src.Get(), [&](std::span<const uint8_t> d) {
        got.append(reinterpret_cast<const char*>(d.data()), d.size());
        return true;
      });
      EXPECT_TRUE(r.ok) << r.problem;
      EXPECT_TRUE(got == contents[i]);
      EXPECT_EQ(r.crc, packed[i].crc);
    }
  }
  // The error for one file that cannot be read must reach the caller of PackFiles, also with
  // several threads at work.
  jobs.push_back({dir / "missing", PackMethod::Tree});
  std::ostringstream out;
  EXPECT_THROW(PackFiles(jobs, out, dir.path(), 4, [](size_t) {}, [](size_t, const PackedFile&) {}), std::runtime_error);
}

// Files are packed in blocks; what goes into the library is what the
// whole-data compressors make of each file (or the file itself when that is
// not smaller), also for files whose packed form and parsed stream are too
// large to be held in memory. Nothing of the temporary files is left.
TEST(Pack, StreamedFilesAreThePackedFormsOfTheWholeFiles) {
  tvx::test::TempDir dir;
  // A folder of its own for the temporary files, so that the input files do not disturb the check
  // that it ends up empty.
  fs::create_directories(dir / "spill");
  std::string big;
  // Each seventh piece, beginning with the first, is 1,500 random bytes; the others are 4,000 to
  // 6,999 bytes of text. The mix packs well in part and passes 3,000,000 bytes.
  for (int i = 0; big.size() < 3'000'000; ++i)
    big += i % 7 ? Text(4000 + size_t(i) % 3000) : tvx::test::RandomBytes(1500, unsigned(i));
  const std::vector<std::pair<std::string, PackMethod>> files = {
      {big, PackMethod::Tree},
      {big, PackMethod::Dictionary},
      {tvx::test::RandomBytes(2'500'000, 3), PackMethod::Tree},   // stored: packing makes it larger
      {tvx::test::RandomBytes(100'000, 4), PackMethod::Dictionary},
      {Text(70'000), PackMethod::Tree},
      {"", PackMethod::Dictionary},
  };
  std::vector<PackJob> jobs;
  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path p = dir / ("f" + std::to_string(i));
    tvx::test::WriteFile(p, files[i].first);
    jobs.push_back({p, files[i].second});
  }
  std::ostringstream out;
  std::vector<PackedFile> packed(jobs.size());
  PackFiles(jobs, out, dir / "spill", 3, [](size_t) {}, [&](size_t i, const PackedFile& p) { packed[i] = p; });
  const std::string all = out.str();
  size_t at = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& data = files[i].first;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::vector<uint8_t> whole = files[i].second == PackMethod::Tree ? tvx::codec::TreeLzEncode(bytes)
                                                                       : tvx::codec::AgingLzwEncode(bytes);
    PackMethod method = files[i].second;
    // The rule the packer is held to: a packed form of equal size is no gain either, so the file
    // is stored.
    if (data.empty() || whole.size() >= data.size()) {
      whole.assign(bytes.begin(), bytes.end());
      method = PackMethod::Stored;
    }
    EXPECT_EQ(packed[i].method, method);
    EXPECT_EQ(packed[i].unpackedSize, data.size());
    EXPECT_EQ(packed[i].crc, tvx::codec::Crc16Update(bytes.data(), bytes.size(), 0));
    // Stops the test on a mismatch, since the comparison below and the start of each later file
    // rely on this size.
    ASSERT_EQ(packed[i].packedSize, whole.size());
    EXPECT_TRUE(all.compare(at, whole.size(), std::string(whole.begin(), whole.end())) == 0);
    at += whole.size();
  }
  // Nothing may stand between the files or after the last one.
  EXPECT_EQ(at, all.size());
  EXPECT_TRUE(fs::is_empty(dir / "spill"));
}
