// DOS names: code page 437 text, upper case, 8.3 rules, search patterns and
// the NAME~N.EXT aliases of host names DOS cannot show.

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/dos_internal.h"

namespace tvx::dos {

namespace {

// Unicode code points of the bytes 0x80 ... 0xFF of code page 437.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Upper case of 0x80 ... 0xA5 (the built-in table: letters without an
// upper-case form lose their accent).
constexpr uint8_t kUpperHigh[38] = {
    0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49,
    0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99,
    0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,
};

// Code point -> byte for the high half, sorted by code point.
struct Reverse {
  std::array<std::pair<char16_t, uint8_t>, 128> pairs;
  Reverse() {
    for (int i = 0; i < 128; ++i) pairs[i] = {kHigh[i], static_cast<uint8_t>(0x80 + i)};
    std::sort(pairs.begin(), pairs.end());
  }
  int Find(char32_t cp) const {
    auto it = std::lower_bound(pairs.begin(), pairs.end(), std::pair<char16_t, uint8_t>{static_cast<char16_t>(cp), 0});
    if (cp > 0xFFFF || it == pairs.end() || it->first != cp) return -1;
    return it->second;
  }
};
const Reverse& ReverseTable() {
  static const Reverse r;
  return r;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 character at s[i]; -1 for a malformed sequence (i then
// moves by one byte).
int32_t DecodeUtf8(std::string_view s, size_t& i) {
  auto b = static_cast<uint8_t>(s[i]);
  if (b < 0x80) { ++i; return b; }
  int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || b >= 0xF8 || i + len > s.size()) { ++i; return -1; }
  char32_t cp = b & (0x3F >> (len - 1));
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) { ++i; return -1; }
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return -1; }
  i += len;
  return static_cast<int32_t>(cp);
}

// Host text to code page 437; false when something had no form there.
bool ToDos(std::string_view host, std::string& out, char replacement) {
  out.clear();
  out.reserve(host.size());
  bool exact = true;
  for (size_t i = 0; i < host.size();) {
    int32_t cp = DecodeUtf8(host, i);
    if (cp >= 0 && cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    int b = cp < 0 ? -1 : ReverseTable().Find(static_cast<char32_t>(cp));
    if (b < 0) {
      exact = false;
      out += replacement;
    } else {
      out += static_cast<char>(b);
    }
  }
  return exact;
}

constexpr std::string_view kIllegal = "\"*+,./:;<=>?[\\]| ";

}  // namespace

std::string HostText(std::string_view dosText) {
  std::string out;
  out.reserve(dosText.size());
  for (char ch : dosText) {
    auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) out += ch;
    else AppendUtf8(out, kHigh[b - 0x80]);
  }
  return out;
}

std::string DosText(std::string_view hostText) {
  std::string out;
  ToDos(hostText, out, '?');
  return out;
}

namespace detail {

uint8_t UpperChar(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  if (c > 0x80 && c <= 0xA5) return kUpperHigh[c - 0x80];
  return c;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(UpperChar(static_cast<uint8_t>(c)));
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
  return out;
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

bool DosName(std::string_view host, std::string& out) { return ToDos(host, out, '_'); }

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
        r += IsNameChar(b) ? static_cast<char>(UpperChar(b)) : '_';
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
