/*
 * Loads whole program images from memory and checks the exit status, the printed error and the
 * flags left in g_start. MakeImage builds a sound image, and the tests then damage single bytes or
 * cut it short. LoadImage runs the loader's steps in their order: LocateBlocks finds trailer,
 * module and blocks and sets g_start, and only then can the script be read and compiled. This
 * state is global, so tests that load several images call SetUp again before each further one.
 */
#include <gtest/gtest.h>

#include "formats/payload_format.h"
#include "pack/catalogue.h"
#include "script/script_text.h"
#include "script_fixture.h"
#include "start/loader.h"

using namespace tvx;
using namespace tvx::formats;
using namespace tvx::start;
using namespace tvx::program;

namespace {

// A program image built in memory with the shared writers: image, module,
// script block, optional library and map tags, trailer.
struct Image {
  std::vector<uint8_t> bytes;
  PayloadTrailer trailer;
  // Where the trailer starts, so that tests can reach its fields: the module name's characters
  // begin 5 bytes in, the marker's length byte 19 bytes in.
  size_t trailerAt = 0;
};

// Each offset is the size of the image just before its block is appended. No length is stored for
// the script; without a library its text runs on to the marker. The library offsets then keep
// their default values.
Image MakeImage(const std::string& script, bool library) {
  Image im;
  im.bytes.assign(300, 0x90);  // the program image
  im.trailer.moduleName = "[ENGLISH.LRM ]";
  im.trailer.moduleOffset = uint32_t(im.bytes.size());
  const std::vector<uint8_t> module = BuildModule(pack::LoadCatalogue(std::nullopt));
  im.bytes.insert(im.bytes.end(), module.begin(), module.end());
  im.trailer.scriptOffset = uint32_t(im.bytes.size());
  auto tag = TagBytes(BlockTag::Script);
  im.bytes.insert(im.bytes.end(), tag.begin(), tag.end());
  std::vector<uint8_t> text(script.begin(), script.end());
  // Only the text is scrambled; the tag in front of it stays readable for the loader.
  ScrambleScript(text);
  im.bytes.insert(im.bytes.end(), text.begin(), text.end());
  if (library) {
    im.trailer.libraryOffset = uint32_t(im.bytes.size());
    auto lib = TagBytes(BlockTag::Library);
    im.bytes.insert(im.bytes.end(), lib.begin(), lib.end());
    im.trailer.mapOffset = uint32_t(im.bytes.size());
    auto map = TagBytes(BlockTag::Map);
    im.bytes.insert(im.bytes.end(), map.begin(), map.end());
    // The map holds no records, so its tail offset is simply the end of the map tag.
    im.trailer.mapTailOffset = uint32_t(im.bytes.size());
  }
  im.trailerAt = im.bytes.size();
  auto t = SerializeTrailer(im.trailer);
  im.bytes.insert(im.bytes.end(), t.begin(), t.end());
  return im;
}

class PayloadLoad : public tvx::test::ScriptTest {
 protected:
  // Locates the blocks and, for a script inside, reads and compiles it.
  int LoadImage(const std::vector<uint8_t>& bytes) {
    // Drops the messages of an image loaded before, so that the count checked afterwards belongs
    // to this one.
    ResetMessages();
    MemoryFile file(bytes);
    try {
      LocateBlocks(file);
      // Cleared by LocateBlocks when the script tag does not match; nothing is compiled then.
      if (g_start.scriptInProgram) {
        script::ReadScriptText(file, ScriptTextStart(), ScriptTextLength(), true);
        script::CompileScript();
      }
    } catch (const base::ExitProgram& e) {
      // The program ends itself by throwing, so the exit status can be returned here without
      // ending the test run.
      return e.code;
    }
    // Tells a load that ran to its end from one that stopped with an exit status.
    return -1;
  }
};

TEST_F(PayloadLoad, ScriptEndsAtTheLibraryOrAtTheMarker) {
  for (bool library : {true, false}) {
    // The framework calls SetUp once per test, so the second image needs this call to start with
    // clean state and empty output.
    SetUp();
    // Without a library the module record follows the script; the comment
    // line in front of it keeps it out of the compile.
    Image im = MakeImage(library ? "Beep\r\nBogus" : "Beep\r\nBogus\r\n;;", library);
    EXPECT_EQ(LoadImage(im.bytes), 13) << library;
    EXPECT_EQ(out, "\nError Code 1025 on line 2\n") << library;
    EXPECT_EQ(g_start.fileLibraryInProgram, library);
    // The position is that of the marker's length byte: 4 bytes of offset and 15 of module name
    // come before it.
    EXPECT_EQ(g_start.markerPosition, im.trailerAt + 19);
    EXPECT_EQ(g_messages.count, 222u);
  }
}

TEST_F(PayloadLoad, DamagedImages) {
  const Image im = MakeImage("Beep\r\n", true);
  // Works on a copy, so each case starts from the undamaged image.
  auto with = [&](auto change) {
    std::vector<uint8_t> b = im.bytes;
    change(b);
    return b;
  };
  // Status 31 with code 2229 means that no trailer was found. Status 255 means that the trailer
  // was found but its module could not be used: the codes tell apart a bad position, a bad index,
  // bad packed text and a refused module.
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int status;
    std::string out;
  } cases[] = {
      {"empty", {}, 31, "\nError Code 2229\n"},
      {"shorter than a trailer", {'9', '3', '4'}, 31, "\nError Code 2229\n"},
      {"marker alone", std::vector<uint8_t>(kTrailerMarker.begin(), kTrailerMarker.end()), 255,
       "\nError Code 2231\n"},
      {"marker beyond the last 2048 bytes",
       with([](std::vector<uint8_t>& b) { b.insert(b.end(), 2100, 0); }), 31, "\nError Code 2229\n"},
      {"module offset outside", with([&](std::vector<uint8_t>& b) { b[im.trailerAt + 3] = 0x7F; }), 255,
       "\nError Code 2231\n"},
      {"index longer than the file",
       with([&](std::vector<uint8_t>& b) {
         // Cutting the image also removes the trailer, so one is put back at the new end. Without
         // it the load would stop with 2229 and never look at the module.
         b.resize(im.trailer.moduleOffset + 107 + 100);
         b[im.trailer.moduleOffset + 92] = 0xFF;
         b[im.trailer.moduleOffset + 93] = 0xFF;
         auto t = SerializeTrailer(im.trailer);
         b.insert(b.end(), t.begin(), t.end());
       }),
       255, "\nError Code 2232\n"},
      {"unpacked length beyond one decode", with([&](std::vector<uint8_t>& b) { b[im.trailer.moduleOffset + 97] = 0x7F; }),
       255, "\nError Code 2233\n"},
      {"packed text cut short",
       with([&](std::vector<uint8_t>& b) {
         // The cut falls further on than in the index case, so the index is read and the packed
         // text is what runs short.
         b.resize(im.trailer.moduleOffset + 107 + 888 + 100);
         auto t = SerializeTrailer(im.trailer);
         b.insert(b.end(), t.begin(), t.end());
       }),
       255, "\nError Code 2233\n"},
      {"refused module", with([&](std::vector<uint8_t>& b) { b[im.trailerAt + 6] = 'I', b[im.trailerAt + 7] = 'M', b[im.trailerAt + 8] = 'L'; }),
       255, "\nError Code 2230\n"},
  };
  for (auto& c : cases) {
    SetUp();
    EXPECT_EQ(LoadImage(c.bytes), c.status) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST_F(PayloadLoad, WrongMarkersClearTheLibraryAndTheScript) {
  // Without the library the text runs on to the marker; the comment keeps
  // the bytes behind the script out of the compile.
  const Image im = MakeImage("Beep\r\nEndScript\r\n;;", true);
  std::vector<uint8_t> b = im.bytes;
  // The length byte and the bracket come first, so this is the P of the name. A bad map tag alone
  // is enough to drop the library, though the library tag is intact.
  b[im.trailer.mapOffset + 2] = 'p';  // "[pVM]"
  EXPECT_EQ(LoadImage(b), -1);
  EXPECT_FALSE(g_start.fileLibraryInProgram);
  EXPECT_TRUE(g_start.scriptInProgram);

  SetUp();
  b = im.bytes;
  // The script's tag should start with 8. The library is judged on its own and stays.
  b[im.trailer.scriptOffset] = 9;  // length byte
  EXPECT_EQ(LoadImage(b), -1);
  EXPECT_FALSE(g_start.scriptInProgram);
  EXPECT_TRUE(g_start.fileLibraryInProgram);

  // A library offset in front of the script leaves no script text.
  SetUp();
  Image swapped = im;
  // The module begins before the script, so the library now seems to lie in front of it. No
  // library tag stands there either, so the library flag is cleared as well.
  swapped.trailer.libraryOffset = swapped.trailer.moduleOffset;
  auto t = SerializeTrailer(swapped.trailer);
  // The trailer has a fixed size, so the changed one is written over the old one in place.
  std::copy(t.begin(), t.end(), swapped.bytes.begin() + long(swapped.trailerAt));
  EXPECT_EQ(LoadImage(swapped.bytes), -1);
  EXPECT_FALSE(g_start.fileLibraryInProgram);
}

}  // namespace
