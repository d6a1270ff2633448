/*
 * Keeps a private copy of the environment as NAME=value strings and answers the queries by
 * scanning it in order. The first query fills it, and later host changes stay unseen until
 * InitEnvironment runs again.
 */
#include "platform/environment.h"

#include <cstdlib>

#include "platform/dos.h"

extern char** environ;

namespace tvx::env {

namespace {

std::vector<std::string> gEntries;
bool gRead = false;

constexpr std::string_view kDosPathNames[] = {"COMSPEC", "PATH", "TMP", "TEMP"};

bool IsDosPathName(std::string_view name) {
  for (auto n : kDosPathNames)
    if (name == n) return true;
  return false;
}

}  // namespace

void InitEnvironment() {
  gEntries.clear();
  for (auto name : kDosPathNames) {
    std::string setting = "TARVENIX_" + std::string(name);
    if (const char* v = std::getenv(setting.c_str())) {
      gEntries.push_back(std::string(name) + "=" + dos::DosText(v));
    } else if (name == "COMSPEC") {
      gEntries.push_back("COMSPEC=C:\\COMMAND.COM");
    }
  }
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    // The host's own PATH must not become a second entry beside the one built from TARVENIX_PATH.
    // The comparison is exact, so a host variable named Path passes.
    if (IsDosPathName(entry.substr(0, eq))) continue;
    gEntries.push_back(dos::DosText(entry));
  }
  gRead = true;
}

const std::vector<std::string>& Entries() {
  if (!gRead) InitEnvironment();
  return gEntries;
}

std::optional<std::string> Get(std::string_view name) {
  // The size test keeps e[name.size()] in range, and the '=' test stops PATH from matching
  // PATHEXT=x.
  for (const std::string& e : Entries())
    if (e.size() > name.size() && e[name.size()] == '=' && e.compare(0, name.size(), name) == 0)
      return e.substr(name.size() + 1);
  return std::nullopt;
}

std::string LookupPrefix(std::string_view prefix) {
  for (const std::string& e : Entries())
    if (e.compare(0, prefix.size(), prefix) == 0) return e.substr(prefix.size(), 255);
  return {};
}

uint32_t FreeEnvironmentBytes() { return 65535; }

}  // namespace tvx::env
