// Reads arbitrary bytes as a screen log the way `tarvenix-pack screens`
// does, pairs a key script with the screens read and draws each of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pack/screen_keys.h"
#include "pack/screen_log.h"
#include "pack/screen_page.h"
#include "pack/screen_svg.h"
#include "platform/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tvx::pack;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ScreenLogReader reader;
  std::vector<LoggedWait> waits;
  std::string out;
  int previous = 0;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    const ScreenLogReader::Step step = reader.Line(text.substr(start, nl - start));
    if (step == ScreenLogReader::Step::kFault) break;
    if (step != ScreenLogReader::Step::kScreen) continue;
    const LoggedScreen& s = reader.screen();
    waits.push_back({s.kind, waits.empty() || s.number != previous + 1, false});
    previous = s.number;
    PageScreen p;
    p.screen = &s;
    out.clear();
    AppendPageScreen(out, p);
  }
  reader.End(start < text.size());
  const KeyPresses presses(tvx::display::ParseKeyScript("a ~b Enter*3 ~\"xy\" c", "fuzz"));
  bool fits = false;
  PairKeys(presses, waits, fits);
  return 0;
}
