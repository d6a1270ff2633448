// Settings written as one ';'-separated list of KEY=VALUE entries, such as
// TARVENIX_DRIVES and TARVENIX_MACHINE.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tvx::platform {

// One entry of a list: the whole entry, and its key and value split at the
// first '='; all three without blanks at either end.
struct SettingEntry {
  std::string_view setting;  // the setting's name, for messages
  std::string_view text;
  std::string_view key;
  std::string_view value;

  // Throws ConfigError "<setting>: bad entry "<text>": <why>".
  [[noreturn]] void Fail(const std::string& why) const;
};

// Calls take for each entry of the list in order, skipping empty ones. An
// entry without '=' fails with "expected <form>".
void ForEachSettingEntry(std::string_view setting, std::string_view list, std::string_view form,
                         const std::function<void(const SettingEntry&)>& take);

}  // namespace tvx::platform
