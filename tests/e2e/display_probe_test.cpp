#include <gtest/gtest.h>

#include "support/harness.h"

using namespace tvx::test;

// The display probe run headless: keys from a script, screens into files.

TEST(DisplayProbe, HeadlessRunEndsWithEscape) {
  TempDir dir;
  auto dump = dir / "screen.txt", log = dir / "log.txt";
  RunResult r = RunProcess({TARVENIX_PROBE_BIN},
                           {{"TARVENIX_KEYS", "F1 ~Up \"a,b\" Ctrl+X Esc"},
                            {"TARVENIX_SCREEN_DUMP", dump.string()},
                            {"TARVENIX_SCREEN_LOG", log.string()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "display probe: 7 keys read\n");
  EXPECT_EQ(r.err, "");
  auto entries = ParseDumps(ReadFile(log));
  // Quoted text gives one key per character, so F1, Up, a, comma, b, Ctrl+X and Esc are seven key
  // entries; the exit screen is the eighth.
  ASSERT_EQ(entries.size(), 8u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(entries[i].number, i + 1);
    EXPECT_EQ(entries[i].kind, "key");
  }
  auto final = ParseDumps(ReadFile(dump));
  ASSERT_EQ(final.size(), 1u);
  EXPECT_EQ(final[0].number, 8);
  EXPECT_EQ(final[0].kind, "exit");
  EXPECT_EQ(final[0].rows, entries[7].rows);
  const std::string screen = ReadFile(dump);
  for (const char* shown : {"key 0x3B00 F1", "key 0x4800 Up", "key 0x002C", "key 0x0018 Ctrl+X", "key 0x001B Esc",
                            "╚ ╔ ╩ ╦ ╠ ═ ╬", "keys read: 7"})
    EXPECT_NE(screen.find(shown), std::string::npos) << shown;
  // The attribute table shows each attribute in itself: 4F on red.
  EXPECT_EQ(final[0].Attr(15 * 3, 9 + 4), 0x4F);
}

TEST(DisplayProbe, OutOfKeysEndsWith124) {
  TempDir dir;
  auto dump = dir / "screen.txt";
  RunResult r = RunProcess({TARVENIX_PROBE_BIN}, {{"TARVENIX_KEYS", "Down*2"},
                                                  {"TARVENIX_SCREEN_DUMP", dump.string()}});
  EXPECT_EQ(r.status, 124);
  EXPECT_EQ(r.err, "tarvenix: headless: out of keys\n");
  EXPECT_EQ(r.out, "display probe: 2 keys read\n");  // the cleanup after the stop ran
  auto final = ParseDumps(ReadFile(dump));
  ASSERT_EQ(final.size(), 1u);
  EXPECT_EQ(final[0].number, 4);  // three waits, the last one out of keys
  EXPECT_NE(final[0].rows[9].find("keys read: 2"), std::string::npos);
}

TEST(DisplayProbe, BadSettingsStopBeforeAnything) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string message;
  } cases[] = {
      {{{"TARVENIX_KEYS", "Enter Entr"}}, "TARVENIX_KEYS: unknown key \"Entr\""},
      {{{"TARVENIX_DISPLAY", "vga"}}, "TARVENIX_DISPLAY: unknown display \"vga\""},
      {{{"TARVENIX_DISPLAY", "terminal"}}, "TARVENIX_DISPLAY=terminal needs a terminal"},
  };
  for (const Case& c : cases) {
    RunResult r = RunProcess({TARVENIX_PROBE_BIN}, c.env);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The count line appears even when the keys run out, so an empty output shows that these runs
    // stopped before the probe's normal course began.
    EXPECT_EQ(r.out, "");
  }
}

// Headless because it was not run at a terminal, and no keys given: the
// first line on standard error says so and how to give keys. Keys given, or
// the headless display chosen, keep it quiet.
TEST(DisplayProbe, HeadlessByDefaultWithoutKeysSaysSo) {
  RunResult r = RunProcess({TARVENIX_PROBE_BIN}, {{"TARVENIX_DISPLAY", ""}});
  EXPECT_EQ(r.status, 124);
  EXPECT_EQ(r.err,
            "tarvenix: not run at a terminal: running headless without keys"
            " (give them in TARVENIX_KEYS or TARVENIX_KEYS_FILE)\n"
            "tarvenix: headless: out of keys\n");
  r = RunProcess({TARVENIX_PROBE_BIN}, {{"TARVENIX_DISPLAY", ""}, {"TARVENIX_KEYS", "Esc"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  r = RunProcess({TARVENIX_PROBE_BIN}, {});
  EXPECT_EQ(r.err, "tarvenix: headless: out of keys\n");
}
