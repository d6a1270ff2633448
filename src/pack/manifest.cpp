#include "pack/manifest.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <toml++/toml.h>

#include "base/text_util.h"
#include "formats/message_format.h"
#include "formats/payload_format.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/host_attributes.h"

namespace tvx::pack {

namespace {


// Collects the problems of a manifest; each names where it was found.
class Problems {
 public:
  explicit Problems(std::string file) : file_(std::move(file)) {}
  void Add(const std::string& where, const std::string& what) {
    lines_.push_back(file_ + ": " + (where.empty() ? "" : where + ": ") + what);
  }
  bool Any() const { return !lines_.empty(); }
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  std::string file_;
  std::vector<std::string> lines_;
};

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Reads the keys of one table, reporting every key not in `known`.
void CheckKeys(const toml::table& t, std::initializer_list<const char*> known, const std::string& where,
               Problems& p) {
  for (auto&& [k, v] : t) {
    (void)v;
    bool ok = false;
    for (const char* name : known) ok = ok || k.str() == name;
    if (!ok) p.Add(where, "unknown key " + Quote(std::string(k.str())));
  }
}

// A string value in code page 437, at most `max` characters.
std::optional<std::string> Text(const toml::table& t, const char* key, size_t max, const std::string& where,
                                Problems& p, bool required = false) {
  const toml::node* n = t.get(key);
  if (!n) {
    if (required) p.Add(where, std::string("\"") + key + "\" is missing");
    return std::nullopt;
  }
  auto s = n->value<std::string>();
  if (!s) {
    p.Add(where, std::string("\"") + key + "\" must be a string");
    return std::nullopt;
  }
  auto cp = cp437::TextFromUtf8(*s, cp437::Glyphs::kAll);
  if (!cp) {
    p.Add(where, std::string("\"") + key + "\" holds a character that code page 437 lacks");
    return std::nullopt;
  }
  if (cp->size() > max) {
    p.Add(where, std::string("\"") + key + "\" " + Quote(*s) + " is longer than its field (" +
                     std::to_string(max) + " characters)");
    return std::nullopt;
  }
  return cp;
}

std::optional<int64_t> Integer(const toml::table& t, const char* key, int64_t lo, int64_t hi,
                               const std::string& where, Problems& p) {
  const toml::node* n = t.get(key);
  if (!n) return std::nullopt;
  auto v = n->value_exact<int64_t>();
  if (!v) {
    p.Add(where, std::string("\"") + key + "\" must be a whole number");
    return std::nullopt;
  }
  if (*v < lo || *v > hi) {
    p.Add(where, std::string("\"") + key + "\" " + std::to_string(*v) + " is outside " + std::to_string(lo) +
                     " … " + std::to_string(hi));
    return std::nullopt;
  }
  return v;
}

bool IsDosNameChar(uint8_t c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(char(c)) != std::string_view::npos;
}

// Matches one path component against a pattern of "*" and "?".
bool WildMatch(std::string_view pat, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || pat[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Expands a source pattern relative to `base`: "*" and "?" may stand in any
// component. Only regular files are returned, sorted by path.
std::vector<fs::path> ExpandGlob(const fs::path& base, const std::string& pattern) {
  fs::path pat(pattern);
  std::vector<fs::path> current{pat.is_absolute() ? pat.root_path() : base};
  for (const auto& part : pat.relative_path()) {
    std::string comp = part.string();
    std::vector<fs::path> next;
    for (const auto& dir : current) {
      if (!HasWildcard(comp)) {
        next.push_back(dir / part);
        continue;
      }
      std::error_code ec;
      std::vector<fs::path> found;
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with('.') && !comp.starts_with('.')) continue;
        if (WildMatch(comp, name)) found.push_back(it->path());
      }
      std::sort(found.begin(), found.end());
      next.insert(next.end(), found.begin(), found.end());
    }
    current = std::move(next);
  }
  std::vector<fs::path> files;
  for (auto& f : current) {
    std::error_code ec;
    if (fs::is_regular_file(f, ec)) files.push_back(f);
  }
  return files;
}

std::optional<std::array<uint8_t, 3>> Groups(const toml::table& t, const char* key, const std::string& where,
                                             Problems& p) {
  std::array<uint8_t, 3> out{};
  const toml::node* n = t.get(key);
  if (!n) return out;
  std::vector<int64_t> values;
  if (auto v = n->value_exact<int64_t>()) {
    values.push_back(*v);
  } else if (const toml::array* a = n->as_array()) {
    for (const auto& e : *a) {
      auto v = e.value_exact<int64_t>();
      if (!v) {
        p.Add(where, std::string("\"") + key + "\" must list group numbers");
        return std::nullopt;
      }
      values.push_back(*v);
    }
  } else {
    p.Add(where, std::string("\"") + key + "\" must be a group number or a list of them");
    return std::nullopt;
  }
  if (values.size() > 3) {
    p.Add(where, std::string("\"") + key + "\" names " + std::to_string(values.size()) +
                     " groups; a file has room for three");
    return std::nullopt;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] < 1 || values[i] > 255) {
      p.Add(where, std::string("\"") + key + "\": group " + std::to_string(values[i]) + " is outside 1 … 255");
      return std::nullopt;
    }
    out[i] = uint8_t(values[i]);
  }
  return out;
}

std::optional<uint8_t> Attributes(const toml::node& n, const std::string& where, Problems& p) {
  if (auto v = n.value_exact<int64_t>()) {
    if (*v < 0 || *v > 255 || (*v & ~int64_t(0x27))) {
      p.Add(where, "\"attributes\" " + std::to_string(*v) +
                       " is not a file attribute byte (read-only 1, hidden 2, system 4, archive 32)");
      return std::nullopt;
    }
    return uint8_t(*v);
  }
  auto s = n.value<std::string>();
  if (!s) {
    p.Add(where, "\"attributes\" must be letters of RHSA or a number");
    return std::nullopt;
  }
  uint8_t attr = 0;
  for (char c : *s) {
    switch (c) {
      case 'R': case 'r': attr |= 0x01; break;
      case 'H': case 'h': attr |= 0x02; break;
      case 'S': case 's': attr |= 0x04; break;
      case 'A': case 'a': attr |= 0x20; break;
      case '-': case ' ': break;
      default:
        p.Add(where, "\"attributes\" " + Quote(*s) + ": unknown attribute letter " + Quote(std::string(1, c)) +
                         " (R, H, S, A)");
        return std::nullopt;
    }
  }
  return attr;
}

std::optional<uint8_t> Replacement(const toml::node& n, const std::string& where, Problems& p) {
  std::vector<std::string> words;
  if (auto s = n.value<std::string>()) {
    std::istringstream in(*s);
    for (std::string w; std::getline(in, w, ',');) {
      w.erase(0, w.find_first_not_of(' '));
      w.erase(w.find_last_not_of(' ') + 1);
      if (!w.empty()) words.push_back(w);
    }
  } else if (const toml::array* a = n.as_array()) {
    for (const auto& e : *a) {
      auto w = e.value<std::string>();
      if (!w) {
        p.Add(where, "\"replace\" must list words");
        return std::nullopt;
      }
      words.push_back(*w);
    }
  } else {
    p.Add(where, "\"replace\" must be a word or a list of words (older, never, ask, always)");
    return std::nullopt;
  }
  uint8_t bits = 0;
  for (const auto& w : words) {
    if (w == "older") bits |= formats::kReplaceOlder;
    else if (w == "never") bits |= formats::kReplaceNever;
    else if (w == "ask") bits |= formats::kReplaceAsk;
    else if (w == "always") {}
    else {
      p.Add(where, "\"replace\": unknown option " + Quote(w) + " (older, never, ask, always)");
      return std::nullopt;
    }
  }
  return bits;
}

std::optional<uint16_t> DateValue(const toml::node& n, const std::string& where, Problems& p) {
  int y = 0, m = 0, d = 0;
  if (const auto* v = n.as_date()) {
    y = v->get().year;
    m = v->get().month;
    d = v->get().day;
  } else if (auto s = n.value<std::string>()) {
    if (std::sscanf(s->c_str(), "%d-%d-%d", &y, &m, &d) != 3) y = 0;
  }
  if (y < 1980 || y > 2107 || m < 1 || m > 12 || d < 1 || d > base::DaysInMonth(y, m)) {
    p.Add(where, "\"date\" must be a date from 1980-01-01 to 2107-12-31 (YYYY-MM-DD)");
    return std::nullopt;
  }
  return base::ToDosStamp({y, m, d, 0, 0, 0}).date;
}

std::optional<uint16_t> TimeValue(const toml::node& n, const std::string& where, Problems& p) {
  int h = -1, m = 0, s = 0;
  if (const auto* v = n.as_time()) {
    h = v->get().hour;
    m = v->get().minute;
    s = v->get().second;
  } else if (auto str = n.value<std::string>()) {
    int got = std::sscanf(str->c_str(), "%d:%d:%d", &h, &m, &s);
    if (got < 2) h = -1;
  }
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) {
    p.Add(where, "\"time\" must be a time of day (HH:MM:SS)");
    return std::nullopt;
  }
  return base::ToDosStamp({1980, 1, 1, h, m, s}).time;
}

// Characters a volume label cannot hold.
bool VolumeLabelValid(const std::string& label) {
  return label.find_first_of(".*?/\\|,;:+=<>[]\"") == std::string::npos;
}

std::string DescribeSource(const std::string& pattern, const fs::path& found, const fs::path& base) {
  std::string rel = found.lexically_relative(base).string();
  if (rel.empty() || rel.starts_with("..")) rel = found.string();
  return HasWildcard(pattern) ? pattern + " → " + rel : pattern;
}

}  // namespace

bool IsDosName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (char c : base)
    if (!IsDosNameChar(uint8_t(c))) return false;
  for (char c : ext)
    if (!IsDosNameChar(uint8_t(c))) return false;
  return true;
}

std::string LabelFromTemplate(const std::string& templ, unsigned disk) {
  std::string out = templ;
  size_t q = out.find('?');
  if (q != std::string::npos) out.replace(q, 1, std::to_string(disk));
  return out;
}

void DosDateTime(fs::file_time_type when, uint16_t& date, uint16_t& time) {
  const auto sys = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(when));
  const base::DosStamp stamp = clock::DosStampOfHostTime(sys.time_since_epoch().count());
  date = stamp.date;
  time = stamp.time;
}

fs::file_time_type HostTime(uint16_t date, uint16_t time) {
  const std::chrono::sys_seconds sys{std::chrono::seconds(clock::HostTimeOfDosStamp({date, time}))};
  return std::chrono::file_clock::from_sys(sys);
}

Manifest LoadManifest(const fs::path& path) {
  Manifest m;
  m.path = path;
  m.dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  Problems p(path.string());

  toml::table root;
  try {
    root = toml::parse_file(path.string());
  } catch (const toml::parse_error& e) {
    std::ostringstream where;
    where << "line " << e.source().begin.line;
    p.Add(where.str(), std::string(e.description()));
    throw ManifestErrors(p.Take());
  }

  CheckKeys(root, {"product", "script", "messages", "library", "disk", "file"}, "", p);

  // [product]
  static const toml::table kEmpty;
  auto section = [&](const char* name) -> const toml::table& {
    const toml::node* n = root.get(name);
    if (!n) return kEmpty;
    if (const toml::table* t = n->as_table()) return *t;
    p.Add(std::string("[") + name + "]", "must be a table");
    return kEmpty;
  };
  const toml::table& product = section("product");
  CheckKeys(product, {"name", "version", "directory", "recognition", "media"}, "[product]", p);
  if (!root.get("product")) p.Add("", "the [product] table is missing");
  m.productName = Text(product, "name", formats::kProductTextMax, "[product]", p, true).value_or("");
  m.version = Text(product, "version", formats::kProductTextMax, "[product]", p).value_or("");
  if (auto d = Text(product, "directory", formats::kDefaultDirectoryMax, "[product]", p)) m.defaultDirectory = *d;
  if (auto r = product.get("recognition")) {
    auto s = r->value<std::string>();
    if (s && *s == "library") m.diskCheck = 0;
    else if (s && (*s == "diskid" || *s == "DISK.ID")) m.diskCheck = 1;
    else p.Add("[product]", "\"recognition\" must be \"library\" (by library file) or \"diskid\" (by DISK.ID)");
  }
  if (auto r = product.get("media")) {
    if (auto s = r->value<std::string>(); s && *s == "fixed") m.mediaClass = 3;
    else if (auto v = Integer(product, "media", 0, 255, "[product]", p)) m.mediaClass = uint8_t(*v);
  }

  // [script]
  const toml::table& script = section("script");
  CheckKeys(script, {"file", "name"}, "[script]", p);
  if (auto f = script.get("file")) {
    if (auto s = f->value<std::string>()) {
      m.script = m.dir / *s;
      std::error_code ec;
      if (!fs::is_regular_file(*m.script, ec)) p.Add("[script]", "script " + Quote(*s) + " not found");
      m.scriptName = base::AsciiUpperText(fs::path(*s).filename().string());
    } else {
      p.Add("[script]", "\"file\" must be a path");
    }
  }
  if (auto n = Text(script, "name", formats::kProductTextMax, "[script]", p)) m.scriptName = *n;
  if (m.scriptName.size() > formats::kProductTextMax) m.scriptName.resize(formats::kProductTextMax);

  // [messages]
  const toml::table& messages = section("messages");
  CheckKeys(messages, {"catalogue", "module"}, "[messages]", p);
  if (auto c = messages.get("catalogue")) {
    if (auto s = c->value<std::string>()) {
      m.catalogue = m.dir / *s;
      std::error_code ec;
      if (!fs::is_regular_file(*m.catalogue, ec)) p.Add("[messages]", "catalogue " + Quote(*s) + " not found");
    } else {
      p.Add("[messages]", "\"catalogue\" must be a path");
    }
  }
  if (auto n = Text(messages, "module", 255, "[messages]", p)) {
    if (n->size() != formats::kModuleNameSize)
      p.Add("[messages]", "\"module\" " + Quote(*n) + " must be exactly 14 characters, like \"[ENGLISH.LRM ]\"");
    else if (n->starts_with("[IML"))
      p.Add("[messages]", "\"module\" must not begin with \"[IML\" (the installer refuses such modules)");
    else if (std::any_of(n->begin(), n->end(), [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) > 0x7E; }))
      p.Add("[messages]", "\"module\" must be printable ASCII");
    else
      m.moduleName = *n;
  }

  // [library]
  const toml::table& library = section("library");
  CheckKeys(library, {"placement", "name", "capacity", "program", "label_template", "volume_template",
                      "directories"},
            "[library]", p);
  if (auto pl = library.get("placement")) {
    auto s = pl->value<std::string>();
    if (s && *s == "program") m.placement = Placement::Program;
    else if (s && *s == "separate") m.placement = Placement::Separate;
    else p.Add("[library]", "\"placement\" must be \"program\" or \"separate\"");
  }
  if (auto n = Text(library, "program", 255, "[library]", p)) {
    if (n->empty() || n->find_first_of("/\\") != std::string::npos || *n == "." || *n == "..")
      p.Add("[library]", "\"program\" must be a plain file name");
    else
      m.programName = *library.get("program")->value<std::string>();
  }
  if (m.placement == Placement::Separate) {
    if (auto n = Text(library, "name", 255, "[library]", p, true)) {
      std::string up = base::AsciiUpperText(*n);
      if (up.size() > 8 || up.find('.') != std::string::npos || !IsDosName(up))
        p.Add("[library]", "\"name\" " + Quote(*n) + " must be a DOS base name of 1 … 8 characters");
      else
        m.libraryName = up;
    }
    if (!library.get("capacity")) p.Add("[library]", "\"capacity\" is missing (bytes a disk holds)");
    else if (auto c = Integer(library, "capacity", 1, int64_t(0x7FFFFFFF), "[library]", p)) m.capacity = uint64_t(*c);
  } else {
    for (const char* key : {"name", "capacity"})
      if (library.get(key)) p.Add("[library]", std::string("\"") + key + "\" needs placement = \"separate\"");
  }
  if (auto t = Text(library, "label_template", formats::kDiskLabelMax, "[library]", p)) {
    if (LabelFromTemplate(*t, 1).size() > formats::kDiskLabelMax)
      p.Add("[library]", "\"label_template\" " + Quote(*t) + " makes labels longer than their field (82 characters)");
    else
      m.labelTemplate = *t;
  }
  if (auto t = Text(library, "volume_template", 11, "[library]", p)) {
    if (LabelFromTemplate(*t, 1).size() > 11)
      p.Add("[library]", "\"volume_template\" " + Quote(*t) + " makes volume labels longer than 11 characters");
    else if (!VolumeLabelValid(LabelFromTemplate(*t, 1)))
      p.Add("[library]", "\"volume_template\" " + Quote(*t) + " holds a character a volume label cannot hold");
    else
      m.volumeTemplate = base::AsciiUpperText(*t);
  }
  if (auto d = library.get("directories")) {
    if (const toml::array* a = d->as_array()) {
      for (size_t i = 0; i < a->size(); ++i) {
        std::string where = "[library] directory " + std::to_string(i + 1);
        auto s = (*a)[i].value<std::string>();
        auto cp = s ? cp437::TextFromUtf8(*s, cp437::Glyphs::kAll) : std::nullopt;
        if (!cp) {
          p.Add(where, "must be a path in code page 437 characters");
          m.directories.emplace_back();
        } else if (cp->size() > formats::kDirectoryPathMax) {
          p.Add(where, Quote(*s) + " is longer than its field (87 characters)");
          m.directories.emplace_back();
        } else {
          m.directories.push_back(*cp);
        }
      }
    } else {
      p.Add("[library]", "\"directories\" must be a list of paths");
    }
  }

  // [[disk]]
  if (auto d = root.get("disk")) {
    const toml::array* a = d->as_array();
    if (!a || !a->is_array_of_tables()) {
      p.Add("", "disks are given as [[disk]] tables");
    } else {
      for (size_t i = 0; i < a->size(); ++i) {
        std::string where = "disk " + std::to_string(i + 1);
        const toml::table& t = *(*a)[i].as_table();
        CheckKeys(t, {"label", "volume"}, where, p);
        ManifestDisk disk;
        disk.label = Text(t, "label", formats::kDiskLabelMax, where, p)
                         .value_or(LabelFromTemplate(m.labelTemplate, unsigned(i + 1)));
        if (auto v = Text(t, "volume", 11, where, p)) {
          if (!VolumeLabelValid(*v))
            p.Add(where, "\"volume\" " + Quote(*v) + " holds a character a volume label cannot hold");
          disk.volume = base::AsciiUpperText(*v);
        }
        else if (!t.get("volume") && !m.volumeTemplate.empty())
          disk.volume = LabelFromTemplate(m.volumeTemplate, unsigned(i + 1));
        if (disk.volume.size() > 11) {
          p.Add(where, "\"volume_template\" makes this disk's volume label longer than 11 characters");
          disk.volume.clear();
        }
        if (disk.label.size() > formats::kDiskLabelMax) {
          p.Add(where, "\"label_template\" makes this disk's label longer than its field (82 characters)");
          disk.label.clear();
        }
        m.disks.push_back(disk);
      }
      if (a->size() > 255) p.Add("", "more than 255 disks");
    }
  }

  // [[file]]
  std::map<std::pair<std::string, std::string>, std::string> taken;  // (directory, name) → entry
  if (auto f = root.get("file")) {
    const toml::array* a = f->as_array();
    if (!a || !a->is_array_of_tables()) {
      p.Add("", "files are given as [[file]] tables");
    } else {
      for (size_t i = 0; i < a->size(); ++i) {
        const toml::table& t = *(*a)[i].as_table();
        std::string pattern = t.get("source") ? t.get("source")->value<std::string>().value_or("") : "";
        std::string where = "file " + std::to_string(i + 1) + (pattern.empty() ? "" : " (" + pattern + ")");
        CheckKeys(t, {"source", "name", "groups", "required", "directory", "method", "crc", "replace",
                      "attributes", "date", "time"},
                  where, p);
        if (pattern.empty()) {
          p.Add(where, "\"source\" is missing");
          continue;
        }
        ManifestFile common;
        bool ok = true;
        if (auto g = Groups(t, "groups", where, p)) common.groups = *g; else ok = false;
        if (auto g = Groups(t, "required", where, p)) common.requiredGroups = *g; else ok = false;
        if (auto d = t.get("directory")) {
          if (auto v = d->value_exact<int64_t>()) {
            if (*v < 0 || *v > int64_t(m.directories.size())) {
              p.Add(where, "\"directory\" " + std::to_string(*v) + " is not a directory entry (0 … " +
                               std::to_string(m.directories.size()) + ")");
              ok = false;
            } else {
              common.directory = int16_t(*v);
            }
          } else if (auto s = d->value<std::string>()) {
            auto cp = cp437::TextFromUtf8(*s, cp437::Glyphs::kAll);
            if (!cp || cp->size() > formats::kDirectoryPathMax) {
              p.Add(where, "\"directory\" " + Quote(*s) + " is longer than its field (87 characters)");
              ok = false;
            } else if (cp->empty()) {
              common.directory = 0;
            } else {
              auto it = std::find(m.directories.begin(), m.directories.end(), *cp);
              if (it == m.directories.end()) {
                m.directories.push_back(*cp);
                it = m.directories.end() - 1;
              }
              common.directory = int16_t(it - m.directories.begin() + 1);
            }
          } else {
            p.Add(where, "\"directory\" must be an entry number or a path");
            ok = false;
          }
        }
        if (auto me = t.get("method")) {
          auto s = me->value<std::string>();
          if (s && *s == "stored") common.method = codec::PackMethod::Stored;
          else if (s && *s == "tree") common.method = codec::PackMethod::Tree;
          else if (s && *s == "dictionary") common.method = codec::PackMethod::Dictionary;
          else {
            p.Add(where, "unknown method " + Quote(s.value_or("?")) + " (stored, tree, dictionary)");
            ok = false;
          }
        }
        if (auto c = t.get("crc")) {
          if (auto b = c->value_exact<bool>()) common.checkCrc = *b;
          else { p.Add(where, "\"crc\" must be true or false"); ok = false; }
        }
        if (auto r = t.get("replace")) {
          if (auto bits = Replacement(*r, where, p)) common.replace = *bits; else ok = false;
        }
        std::optional<uint8_t> attributes;
        if (auto at = t.get("attributes")) {
          attributes = Attributes(*at, where, p);
          if (!attributes) ok = false;
        }
        std::optional<uint16_t> date, time;
        if (auto d = t.get("date")) { date = DateValue(*d, where, p); if (!date) ok = false; }
        if (auto tm = t.get("time")) { time = TimeValue(*tm, where, p); if (!time) ok = false; }
        std::optional<std::string> name;
        if (auto n = t.get("name")) {
          auto s = n->value<std::string>();
          auto cp = s ? cp437::TextFromUtf8(*s, cp437::Glyphs::kAll) : std::nullopt;
          if (!cp || !IsDosName(base::AsciiUpperText(*cp))) {
            p.Add(where, "name " + Quote(s.value_or("?")) + " is not a DOS 8.3 name");
            ok = false;
          } else {
            name = base::AsciiUpperText(*cp);
          }
        }

        std::vector<fs::path> sources = ExpandGlob(m.dir, pattern);
        if (sources.empty()) {
          p.Add(where, HasWildcard(pattern) ? "no source file matches" : "source not found");
          continue;
        }
        if (name && sources.size() > 1) {
          p.Add(where, "\"name\" needs a single source, but " + std::to_string(sources.size()) + " files match");
          continue;
        }
        if (!ok) continue;
        for (const auto& src : sources) {
          ManifestFile f = common;
          f.source = src;
          f.entry = "file " + std::to_string(i + 1) + " (" + DescribeSource(pattern, src, m.dir) + ")";
          std::error_code ec;
          f.size = fs::file_size(src, ec);
          if (ec) {
            p.Add(f.entry, "cannot read the source: " + ec.message());
            continue;
          }
          if (f.size > 0xFFFFFFFFull) {
            p.Add(f.entry, "is " + std::to_string(f.size) + " bytes; the library's 32-bit fields hold at most 4294967295");
            continue;
          }
          if (name) {
            f.name = *name;
          } else {
            auto cp = cp437::TextFromUtf8(src.filename().string(), cp437::Glyphs::kAll);
            std::string up = cp ? base::AsciiUpperText(*cp) : std::string();
            if (!cp || !IsDosName(up)) {
              p.Add(f.entry, "the file name " + Quote(src.filename().string()) +
                                 " is not a DOS 8.3 name; give one with \"name\"");
              continue;
            }
            f.name = up;
          }
          if (date && time) {
            f.date = *date;
            f.time = *time;
          } else {
            uint16_t d = 0, tm = 0;
            DosDateTime(fs::last_write_time(src, ec), d, tm);
            f.date = date.value_or(d);
            f.time = time.value_or(tm);
          }
          f.attributes = attributes ? *attributes : platform::ReadHostDosAttributes(src.string());
          std::string dirKey = f.directory == 0 ? std::string() : base::AsciiUpperText(m.directories[size_t(f.directory - 1)]);
          while (dirKey.size() > 1 && dirKey.back() == '\\') dirKey.pop_back();
          auto [it, fresh] = taken.emplace(std::make_pair(dirKey, f.name), f.entry);
          if (!fresh) {
            p.Add(f.entry, f.name + " in directory " + std::to_string(f.directory) + " is already given by " +
                               it->second);
            continue;
          }
          m.files.push_back(std::move(f));
        }
      }
    }
  }
  if (m.directories.size() > 32767) p.Add("[library]", "more than 32767 directory entries");
  if (p.Any()) throw ManifestErrors(p.Take());
  return m;
}

}  // namespace tvx::pack
