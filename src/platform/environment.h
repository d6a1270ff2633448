// The DOS environment: the host environment, except PATH, COMSPEC, TMP and
// TEMP, whose values are DOS paths. They come from TARVENIX_PATH,
// TARVENIX_COMSPEC, TARVENIX_TMP and TARVENIX_TEMP when those are set;
// otherwise PATH, TMP and TEMP are absent and COMSPEC is C:\COMMAND.COM.
// Values are code page 437 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::env {

// Takes the view from the host environment (again when called again).
void InitEnvironment();

// "NAME=value" entries in order: COMSPEC, PATH, TMP, TEMP (those present),
// then the rest of the host environment as the host orders it.
const std::vector<std::string>& Entries();

// The value of a variable by its exact name; nullopt when absent.
std::optional<std::string> Get(std::string_view name);

// The text behind the first entry that begins with prefix (which includes
// the "=", compared exactly), at most 255 characters; empty when none does.
std::string LookupPrefix(std::string_view prefix);

// Bytes still free in the environment: 65535 on this host.
uint32_t FreeEnvironmentBytes();

}  // namespace tvx::env
