/*
 * Turns a settings text into one record of machine facts and keeps that record for the rest of the
 * program. The parser starts from the defaults of the record, lets each KEY=VALUE entry overwrite
 * one fact, and derives the colour flag once the entries are through. The two small parsers report
 * failure by returning false, and the entry handler turns that into an error that names the value.
 * Initialisation counts the removable drives among A and B first, so the drive table must be
 * filled before it runs; the accessor starts it on first use.
 */
#include "platform/machine.h"

#include <cstdlib>
#include <string>

#include "base/text_util.h"
#include "platform/dos.h"
#include "platform/setting_list.h"

namespace tvx::machine {

namespace {

MachineFacts gFacts;
bool gRead = false;

// Indexed by the enum values, here and in the array below: order and length must match Cpu and
// Video, and the loop bounds 4 and 9 in ParseMachine must grow with them.
constexpr const char* kCpuNames[] = {"808X", "8018X", "80286", "80386"};
constexpr const char* kVideoNames[] = {"CGA", "EGA", "MCGA", "PGA", "VGA", "MDA", "HGC", "HGCPLUS", "HERCULESINCOLOR"};

// Takes plain decimal digits only, no sign or blank. Ten digits are enough for 4294967295 and
// cannot overflow the 64-bit sum, so the limit is tested once at the end. On failure `out` keeps
// its old value.
bool ParseNumber(std::string_view s, uint64_t limit, uint32_t& out) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > limit) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

bool ParseFlag(std::string_view s, bool& out) {
  std::string u = base::AsciiUpperText(s);
  if (u == "1" || u == "YES" || u == "ON" || u == "TRUE") { out = true; return true; }
  if (u == "0" || u == "NO" || u == "OFF" || u == "FALSE") { out = false; return true; }
  return false;
}

// "6.22" -> 6 and 22; "3.3" -> 3 and 30; "5" -> 5 and 0.
bool ParseVersion(std::string_view s, uint32_t& major, uint32_t& minor) {
  size_t dot = s.find('.');
  std::string_view ma = s.substr(0, dot);
  std::string_view mi = dot == std::string_view::npos ? std::string_view("0") : s.substr(dot + 1);
  if (!ParseNumber(ma, 99, major) || mi.empty() || mi.size() > 2 || !ParseNumber(mi, 99, minor)) return false;
  // A single digit after the dot means tens, so 3.3 and 3.30 are the same version, while 6.05
  // keeps minor 5. "5." is refused because nothing follows the dot.
  if (mi.size() == 1 && dot != std::string_view::npos) minor *= 10;
  return true;
}

}  // namespace

const char* CpuName(Cpu c) { return kCpuNames[static_cast<int>(c)]; }
const char* VideoName(Video v) { return kVideoNames[static_cast<int>(v)]; }

MachineFacts ParseMachine(std::string_view text, int defaultFloppies) {
  MachineFacts f;
  f.floppies = defaultFloppies;
  platform::ForEachSettingEntry("TARVENIX_MACHINE", text, "KEY=VALUE", [&](const platform::SettingEntry& entry) {
    auto fail = [&](const std::string& why) { entry.Fail(why); };
    std::string key = base::AsciiUpperText(entry.key);
    std::string_view value = entry.value;
    std::string up = base::AsciiUpperText(value);
    uint32_t n = 0, m = 0;
    bool ok = true;
    if (key == "DOS") {
      ok = ParseVersion(value, n, m);
      // Tested only after a successful parse, so a malformed version gets the general message at
      // the end of the handler instead.
      if (ok && n >= 10) fail("DOS versions of 10 and above are not supported");
      f.dosMajor = static_cast<int>(n);
      f.dosMinor = static_cast<int>(m);
    } else if (key == "CPU") {
      ok = false;
      for (int i = 0; i < 4; ++i)
        if (up == kCpuNames[i]) { f.cpu = static_cast<Cpu>(i); ok = true; }
      if (!ok) fail("the processor is one of 808X, 8018X, 80286, 80386");
    } else if (key == "FPU") {
      ok = ParseFlag(value, f.coprocessor);
    } else if (key == "VIDEO") {
      ok = false;
      for (int i = 0; i < 9; ++i)
        if (up == kVideoNames[i]) { f.video = static_cast<Video>(i); ok = true; }
      if (!ok) fail("the adapter is one of CGA EGA MCGA PGA VGA MDA HGC HGCPLUS HERCULESINCOLOR");
    } else if (key == "KEYBOARD") {
      if (up == "ENHANCED") f.enhancedKeyboard = true;
      else if (up == "STANDARD") f.enhancedKeyboard = false;
      else fail("the keyboard is enhanced or standard");
    } else if (key == "MAINMEM") {
      ok = ParseNumber(value, 640, f.mainMemoryKb);
    } else if (key == "FREERUN") {
      ok = ParseNumber(value, 0xFFFFFFFFu, f.freeRunBytes);
    } else if (key == "EXTMEM") {
      ok = ParseNumber(value, 65535, f.extendedMemoryKb);
    } else if (key == "CMOSEXT") {
      ok = ParseNumber(value, 65535, f.cmosExtendedMemoryKb);
    } else if (key == "XMS") {
      ok = ParseNumber(value, 65535, f.xmsFreeKb);
    } else if (key == "EMS") {
      // Only tens are allowed in the minor part: 3.2 parses to 3 and 20 and is stored as 320,
      // while 3.25 is refused.
      ok = ParseVersion(value, n, m) && n <= 9 && m % 10 == 0;
      f.emsVersion = n * 100 + m;
    } else if (key == "EMSPAGES") {
      ok = ParseNumber(value, 65535, f.emsTotalPages);
    } else if (key == "FLOPPIES") {
      ok = ParseNumber(value, 4, n);
      f.floppies = static_cast<int>(n);
    } else if (key == "MICROCHANNEL") {
      ok = ParseFlag(value, f.microChannel);
    } else if (key == "NETWARE") {
      ok = ParseFlag(value, f.netWare);
    } else if (key == "ANSI") {
      ok = ParseFlag(value, f.ansi);
    } else {
      fail("unknown key");
    }
    if (!ok) fail("bad value \"" + std::string(value) + "\"");
  });
  // Derived after the last entry, since a VIDEO entry may have replaced the default adapter.
  f.colourDisplay = !(f.video == Video::MDA || f.video == Video::HGC || f.video == Video::HGCPLUS ||
                      f.video == Video::HERCULESINCOLOR);
  return f;
}

void InitMachine() {
  int floppies = 0;
  for (char c : {'A', 'B'})
    if (const dos::DriveInfo* d = dos::Drive(c); d && d->media == dos::Media::Removable) ++floppies;
  const char* text = std::getenv("TARVENIX_MACHINE");
  gFacts = ParseMachine(text ? text : "", floppies);
  // Set only once parsing has succeeded: if the first reading throws, the next call of Machine()
  // tries again.
  gRead = true;
}

const MachineFacts& Machine() {
  if (!gRead) InitMachine();
  return gFacts;
}

}  // namespace tvx::machine
