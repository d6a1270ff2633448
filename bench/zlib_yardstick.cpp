// The zlib yardstick of bench/compare: a whole file deflated at a level, or
// inflated in one call into one buffer and written out, with nothing else
// around it.
//
//   bench_zlib_yardstick deflate LEVEL IN OUT
//   bench_zlib_yardstick inflate IN OUT SIZE    (SIZE: the inflated size)
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool ReadAll(const char* path, std::vector<unsigned char>& data) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  data.resize(size_t(size > 0 ? size : 0));
  const bool ok = std::fread(data.data(), 1, data.size(), f) == data.size();
  std::fclose(f);
  return ok;
}

bool WriteAll(const char* path, const unsigned char* data, size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

int Fail(const char* what) {
  std::fprintf(stderr, "bench_zlib_yardstick: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<unsigned char> in;
  if (argc == 5 && std::strcmp(argv[1], "deflate") == 0) {
    if (!ReadAll(argv[3], in)) return Fail("cannot read the input");
    uLongf size = compressBound(uLong(in.size()));
    std::vector<unsigned char> out(size);
    if (compress2(out.data(), &size, in.data(), uLong(in.size()), std::atoi(argv[2])) != Z_OK)
      return Fail("deflate failed");
    return WriteAll(argv[4], out.data(), size) ? 0 : Fail("cannot write the output");
  }
  if (argc == 5 && std::strcmp(argv[1], "inflate") == 0) {
    if (!ReadAll(argv[2], in)) return Fail("cannot read the input");
    const size_t size = std::strtoull(argv[4], nullptr, 10);
    std::unique_ptr<unsigned char[]> out(new unsigned char[size]);  // not cleared: inflate writes it
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return Fail("inflateInit failed");
    z.next_in = in.data();
    z.avail_in = uInt(in.size());
    z.next_out = out.get();
    z.avail_out = uInt(size);
    const int rc = inflate(&z, Z_FINISH);
    const size_t produced = size - z.avail_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return Fail("inflate did not reach the end of the stream");
    return WriteAll(argv[3], out.get(), produced) ? 0 : Fail("cannot write the output");
  }
  std::fprintf(stderr, "usage: bench_zlib_yardstick deflate LEVEL IN OUT | inflate IN OUT SIZE\n");
  return 2;
}
