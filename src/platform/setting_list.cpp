/*
 * Cuts a settings text into trimmed entries and hands each to a callback as views into the
 * caller's text, so nothing is copied. A malformed entry ends the walk with an exception, after
 * earlier entries were already taken.
 */
#include "platform/setting_list.h"

#include "base/exit.h"
#include "base/text_util.h"

namespace tvx::platform {

void SettingEntry::Fail(const std::string& why) const {
  throw base::ConfigError(std::string(setting) + ": bad entry \"" + std::string(text) + "\": " + why);
}

void ForEachSettingEntry(std::string_view setting, std::string_view list, std::string_view form,
                         const std::function<void(const SettingEntry&)>& take) {
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t semi = list.find(';', pos);
    if (semi == std::string_view::npos) semi = list.size();
    SettingEntry entry{setting, base::TrimBlanks(list.substr(pos, semi - pos)), {}, {}};
    // For "A=1;B=2" pos runs 0, 4, 8; 8 is past the size 7 and ends the loop.
    pos = semi + 1;
    if (entry.text.empty()) continue;
    size_t eq = entry.text.find('=');
    if (eq == std::string_view::npos) entry.Fail("expected " + std::string(form));
    entry.key = base::TrimBlanks(entry.text.substr(0, eq));
    entry.value = base::TrimBlanks(entry.text.substr(eq + 1));
    take(entry);
  }
}

}  // namespace tvx::platform
