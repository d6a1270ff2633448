// tarvenix-pack compress / expand: raw streams of each method, expanded the
// way the copy engine feeds the decoders, and the error lines.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"
#include "unit/codec_reference.h"

using namespace tvx::test;

namespace {

std::string Sample(size_t n) {
  std::string s;
  uint32_t x = 12345;
  while (s.size() < n) {
    x = x * 1103515245 + 12345;
    switch ((x >> 16) % 4) {
      case 0: s += "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n"; break;
      case 1: s += std::string(1 + (x >> 20) % 300, char((x >> 8) & 0xFF)); break;
      case 2: s += char(0x90); break;
      default: for (int i = 0; i < 40; ++i) { x = x * 1103515245 + 12345; s += char(x >> 24); } break;
    }
  }
  s.resize(n);
  return s;
}

RunResult Pack(const std::vector<std::string>& args) {
  std::vector<std::string> argv{PackBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

// The one error line: "tarvenix-pack: " and a message naming what failed.
void ExpectErrorLine(const RunResult& r, const std::string& mentions) {
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err.rfind("tarvenix-pack: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
}

}  // namespace

TEST(CodecCommands, CompressAndExpandEveryMethod) {
  TempDir dir;
  for (size_t size : {size_t(0), size_t(1), size_t(100000)}) {
    const std::string data = Sample(size);
    WriteFile(dir / "in", data);
    for (std::string method : {"stored", "tree", "dictionary"}) {
      RunResult c = Pack({"compress", "--method", method, (dir / "in").string(), (dir / "packed").string()});
      ASSERT_EQ(c.status, 0) << c.err;
      EXPECT_TRUE(c.err.empty());
      std::string packed = ReadFile(dir / "packed");
      if (method == "stored") {
        EXPECT_EQ(packed, data);
      } else if (size == 100000) {
        EXPECT_LT(packed.size(), data.size());
      }
      RunResult e = Pack({"expand", "--method", method, (dir / "packed").string(), (dir / "out").string()});
      ASSERT_EQ(e.status, 0) << e.err;
      EXPECT_EQ(ReadFile(dir / "out"), data) << method << " " << size;
    }
  }
}

TEST(CodecCommands, ExpandReadsStreamsWrittenByHand) {
  TempDir dir;
  // Dictionary method: 'x', 0x90, 0x05 (literal codes), then the end code
  // (a 1 selector and two zero bits, the width after two entries).
  reference::BitWriter w;
  w.Put(0, 1).Byte('x').Put(0, 1).Byte(0x90).Put(0, 1).Byte(0x05).Put(1, 1).Put(0, 2);
  reference::Bytes lzw = w.Take();
  WriteFile(dir / "lzw", std::string(lzw.begin(), lzw.end()));
  RunResult r = Pack({"expand", "--method", "dictionary", (dir / "lzw").string(), (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out"), "xxxxx");
  // Tree method: N = 2, W = 9; entry 0 is 'a' (2 + 97), entry 1 the end
  // (2 + 256); the symbols 'a', 'a', end are the bits 0, 0, 1.
  reference::BitWriter t;
  t.Put(2 + 'a', 9).Put(2 + 256, 9).Word("001");
  reference::Bytes tree = {2, 0, 9};
  reference::Bytes bits = t.Take();
  tree.insert(tree.end(), bits.begin(), bits.end());
  WriteFile(dir / "tree", std::string(tree.begin(), tree.end()));
  r = Pack({"expand", "--method", "tree", (dir / "tree").string(), (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out"), "aa");
}

TEST(CodecCommands, ErrorsGiveOneLine) {
  TempDir dir;
  WriteFile(dir / "in", "some data");
  const std::string in = (dir / "in").string(), out = (dir / "out").string();
  for (std::string command : {"compress", "expand"}) {
    ExpectErrorLine(Pack({command, "--method", "zip", in, out}), "zip");
    ExpectErrorLine(Pack({command, "--method", "tree", (dir / "missing").string(), out}), "missing");
    ExpectErrorLine(Pack({command, "--method", "stored", in, (dir / "no/such/dir/out").string()}),
                    "no/such/dir/out");
    ExpectErrorLine(Pack({command, "--method", "tree", dir.path().string(), out}), dir.path().string());
    ExpectErrorLine(Pack({command, in, out}), "--method");
  }
}
