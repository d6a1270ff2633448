// DOS names: code page 437 text, upper case, 8.3 rules, search patterns and
// the NAME~N.EXT aliases of host names DOS cannot show.

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/text_util.h"
#include "platform/cp437.h"
#include "platform/dos_internal.h"

namespace tvx::dos {

namespace {

constexpr std::string_view kIllegal = "\"*+,./:;<=>?[\\]| ";

}  // namespace

// Names and texts keep control bytes as they are and take only the upper
// half's own glyphs: what the display shows as pictures are never names.
std::string HostText(std::string_view dosText) { return cp437::TextToUtf8(dosText); }

std::string DosText(std::string_view hostText) {
  std::string out;
  cp437::TextFromUtf8(hostText, out, cp437::Glyphs::kUpperHalf, '?');
  return out;
}

namespace detail {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(cp437::UpperCase(static_cast<uint8_t>(c)));
  return out;
}

bool IsNameChar(uint8_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  return kIllegal.find(static_cast<char>(c)) == std::string_view::npos;
}

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool IsValid83(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;  // "NAME." is not a host name DOS can show
  for (char c : base) if (!IsNameChar(static_cast<uint8_t>(c))) return false;
  for (char c : ext) if (!IsNameChar(static_cast<uint8_t>(c))) return false;
  return true;
}

std::optional<std::string> Cut83(std::string_view component) {
  size_t dot = component.find('.');
  std::string_view base = component.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return std::nullopt;
  for (char c : base) if (!IsNameChar(static_cast<uint8_t>(c))) return std::nullopt;
  for (char c : ext) if (!IsNameChar(static_cast<uint8_t>(c))) return std::nullopt;
  std::string out(base.substr(0, 8));
  if (!ext.empty()) {
    out += '.';
    out += ext.substr(0, 3);
  }
  // DOS stores names in upper case, whatever case the program wrote.
  return base::AsciiUpperText(out);
}

Fcb ToFcb(std::string_view name) {
  Fcb f;
  f.fill(' ');
  if (name == "." || name == "..") {
    std::copy(name.begin(), name.end(), f.begin());
    return f;
  }
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  for (size_t i = 0; i < base.size() && i < 8; ++i) f[i] = base[i];
  for (size_t i = 0; i < ext.size() && i < 3; ++i) f[8 + i] = ext[i];
  return f;
}

Fcb PatternFcb(std::string_view pattern) {
  if (pattern == "." || pattern == "..") return ToFcb(pattern);
  Fcb f;
  f.fill(' ');
  std::string up = Upper(pattern);
  size_t i = 0;
  // Name part: up to 8 characters; '*' fills the rest with '?'.
  for (size_t k = 0; i < up.size() && up[i] != '.'; ++i) {
    if (up[i] == '*') {
      while (k < 8) f[k++] = '?';
    } else if (k < 8) {
      f[k++] = up[i];
    }
  }
  if (i < up.size() && up[i] == '.') {
    ++i;
    for (size_t k = 0; i < up.size() && up[i] != '.'; ++i) {
      if (up[i] == '*') {
        while (k < 3) f[8 + k++] = '?';
      } else if (k < 3) {
        f[8 + k++] = up[i];
      }
    }
  }
  return f;
}

bool FcbMatches(const Fcb& pattern, const Fcb& name) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

bool DosName(std::string_view host, std::string& out) {
  return cp437::TextFromUtf8(host, out, cp437::Glyphs::kUpperHalf, '_');
}

std::vector<std::string> DosNamesFor(const std::vector<std::string>& hosts) {
  std::vector<std::string> names(hosts.size());
  std::unordered_set<std::string> taken;
  taken.reserve(hosts.size() * 2);
  std::vector<size_t> pending;
  // Valid 8.3 names keep their name; of names that differ only in case the
  // first in byte order does (the all-upper-case spelling when there is one).
  std::string dos;
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (DosName(hosts[i], dos) && IsValid83(dos)) {
      std::string up = Upper(dos);
      if (taken.insert(up).second) {
        names[i] = std::move(up);
        continue;
      }
    }
    pending.push_back(i);
  }
  // The others become BASE~N.EXT, numbered in byte order of their host names;
  // each base keeps its own counter so long runs of similar names stay linear.
  std::unordered_map<std::string, unsigned> next;
  for (size_t i : pending) {
    DosName(hosts[i], dos);
    std::string_view s = dos;
    while (!s.empty() && s.front() == '.') s.remove_prefix(1);
    size_t dot = s.rfind('.');
    std::string_view basePart = s.substr(0, dot);
    std::string_view extPart = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    auto clean = [](std::string_view part, size_t limit) {
      std::string r;
      for (char c : part) {
        if (r.size() >= limit) break;
        auto b = static_cast<uint8_t>(c);
        if (b == ' ' || b == '.') continue;
        r += IsNameChar(b) ? static_cast<char>(cp437::UpperCase(b)) : '_';
      }
      return r;
    };
    std::string base = clean(basePart, 8);
    std::string ext = clean(extPart, 3);
    if (base.empty()) base = "_";
    std::string key = base + '.' + ext;
    unsigned& n = next[key];
    for (;;) {
      ++n;
      std::string suffix = "~" + std::to_string(n);
      std::string cand = base.substr(0, 8 - std::min<size_t>(suffix.size(), 7)) + suffix;
      if (!ext.empty()) cand += '.' + ext;
      if (taken.insert(cand).second) {
        names[i] = std::move(cand);
        break;
      }
    }
  }
  return names;
}

}  // namespace detail
}  // namespace tvx::dos
