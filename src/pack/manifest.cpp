/*
 * Reads a TOML manifest into a Manifest, the description that a build works from. LoadManifest
 * parses the text and runs one reader for each kind of table, in a fixed order, because later
 * readers use what earlier ones stored. The readers share the Manifest they fill and a Problems
 * list; small typed helpers fetch each value, report what is wrong with it and return nullopt.
 * Reading goes on after a problem, so one run reports as many as it can, and the Manifest is
 * handed out only when the list is empty. A few DOS name, label and time helpers are open to other
 * code.
 */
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
#include "platform/dos.h"
#include "platform/host_attributes.h"

namespace tvx::pack {

namespace {

using codec::PackMethod;

// Collects the problems of a manifest; each names where it was found.
class Problems {
 public:
  explicit Problems(std::string file) : file_(std::move(file)) {}
  // Builds "file: where: what" and drops the middle part when `where` is empty. For game.toml,
  // Add("[script]", "must be a table") gives "game.toml: [script]: must be a table".
  void Add(const std::string& where, const std::string& what) {
    lines_.push_back(file_ + ": " + (where.empty() ? "" : where + ": ") + what);
  }
  bool Any() const { return !lines_.empty(); }
  // Moves the list out, so the collector is spent afterwards. LoadManifest calls it just before
  // throwing.
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  std::string file_;
  std::vector<std::string> lines_;
};

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Reads the keys of one table, reporting every key not in `known`.
void CheckKeys(const toml::table& t, std::initializer_list<const char*> known, const std::string& where,
               Problems& p) {
  // Looks at this table's own keys and not inside nested tables; each [[disk]], [[file]] and
  // [[plain]] table gets its own call with its own list.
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
  // An absent key gives nullopt silently unless it is required, while a bad value gives nullopt
  // with a report. A caller that must tell the two apart has to ask the table for the key again,
  // as ReadDisks does for "volume".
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
  // Converting comes before measuring, because the fields hold one byte for each character. An "é"
  // takes two bytes in UTF-8 but counts as one here.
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

// Reads an optional whole number from `lo` to `hi`, both included. As with Text, nullopt means
// either absent (silent) or bad (reported). value_exact takes integers alone, where the looser
// value() would also turn true or 3.0 into a number.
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

// Tells whether a byte may stand in an 8.3 name. Lower-case letters are refused, so callers put
// names in upper case first. Spaces and dots are refused too, and bytes from 128 up, the upper
// half of code page 437, are accepted.
bool IsDosNameChar(uint8_t c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(char(c)) != std::string_view::npos;
}

// Matches one path component against a pattern of "*" and "?".
bool WildMatch(std::string_view pat, std::string_view name) {
  // `p` and `n` walk the pattern and the name; `starP` is the last "*" seen and `starN` the place
  // in the name where its match ends. Going back to the last star is enough. For "*ab" and "aab",
  // the star first takes nothing, "a" matches, "b" fails against the second "a", the star then
  // takes one character, and "ab" matches the rest. The comparison is case-sensitive.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || pat[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      // The star starts by matching nothing; it grows only if the rest of the pattern fails.
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // A mismatch after a star: let that star take one more character and try the pattern behind
      // it again from there.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  // The name is used up and trailing stars may match nothing. Whatever else is left in the pattern
  // needs a character that is no longer there.
  return p == pat.size();
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// One file a source gives, with the folders it lies in below the folder the
// source names (a folder source, or the place of a "**").
struct SourceFile {
  fs::path path;
  // Outermost folder first, spelled as on the host. FolderEntry later turns these into the
  // upper-case DOS path; an empty list means the file goes straight into its table's directory.
  std::vector<std::string> folders;
};

bool Hidden(const fs::path& p) { return p.filename().string().starts_with('.'); }

// A real folder, not a link to one (a link could lead round in a circle).
bool PlainFolder(const fs::path& p) {
  // symlink_status looks at the link itself. When it fails, the result is no directory type, so an
  // entry that cannot be examined counts as no folder.
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

// The entries of a folder, sorted, hidden ones left out.
std::vector<fs::path> FolderEntries(const fs::path& dir) {
  // Sorting makes the result independent of the order in which the host lists a folder, so the
  // same tree gives the same file order. An error ends the listing without a report, and a folder
  // that cannot be opened gives an empty list.
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (!Hidden(it->path())) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// Every file below `dir`, folder by folder in name order.
void AddFolder(const SourceFile& dir, std::vector<SourceFile>& out) {
  // is_regular_file follows links and PlainFolder does not, so a link to a file is taken like a
  // file, while a link to a folder is neither and is passed over.
  for (const fs::path& e : FolderEntries(dir.path)) {
    SourceFile next{e, dir.folders};
    std::error_code ec;
    if (PlainFolder(e)) {
      // For the source "data" and the file data/maps/e1.dat this records "maps"; the folder that
      // the source itself names is not part of the list.
      next.folders.push_back(e.filename().string());
      AddFolder(next, out);
    } else if (fs::is_regular_file(e, ec)) {
      out.push_back(std::move(next));
    }
  }
}

// `dir` and every folder below it, each with its folders below `dir`.
void AddFolderTree(const SourceFile& dir, std::vector<SourceFile>& out) {
  out.push_back(dir);
  for (const fs::path& e : FolderEntries(dir.path)) {
    if (!PlainFolder(e)) continue;
    SourceFile next{e, dir.folders};
    next.folders.push_back(e.filename().string());
    AddFolderTree(next, out);
  }
}

// Expands a source relative to `base`: a file, a folder (every file below
// it), or a pattern where "*" and "?" stand in any component and "**" for
// any number of folders. A folder that a pattern or the source names gives
// every file below it; the folders below a folder source or a "**" are kept
// with each file. Files come in path order, each once.
std::vector<SourceFile> ExpandSource(const fs::path& base, const std::string& pattern) {
  fs::path pat(pattern);
  std::vector<SourceFile> current{{pat.is_absolute() ? pat.root_path() : base, {}}};
  for (const auto& part : pat.relative_path()) {
    const std::string comp = part.string();
    // A trailing slash, as in "art/", gives an empty last component, which changes nothing.
    if (comp.empty()) continue;
    std::vector<SourceFile> next;
    for (const SourceFile& at : current) {
      if (comp == "**") {
        std::error_code ec;
        if (fs::is_directory(at.path, ec)) AddFolderTree(at, next);
      } else if (!HasWildcard(comp)) {
        // Whether the path exists is not asked here. After a "**" many of the folders may lack the
        // named file, and the last pass below drops those places.
        next.push_back({at.path / part, at.folders});
      } else {
        std::error_code ec;
        std::vector<fs::path> found;
        for (fs::directory_iterator it(at.path, ec), end; !ec && it != end; it.increment(ec)) {
          std::string name = it->path().filename().string();
          // Wildcards pass over hidden names unless the component itself starts with a dot, so
          // ".*" finds what "*" leaves out.
          if (name.starts_with('.') && !comp.starts_with('.')) continue;
          if (WildMatch(comp, name)) found.push_back(it->path());
        }
        std::sort(found.begin(), found.end());
        for (auto& f : found) next.push_back({std::move(f), at.folders});
      }
    }
    current = std::move(next);
  }
  std::vector<SourceFile> files;
  // Places that do not exist drop out here. These tests follow links, so a link to a folder that
  // the pattern itself reaches is expanded, unlike links met further down in AddFolder.
  for (const SourceFile& f : current) {
    std::error_code ec;
    if (fs::is_regular_file(f.path, ec)) files.push_back(f);
    else if (fs::is_directory(f.path, ec)) AddFolder(f, files);
  }
  // A file reached twice (a folder named below a "**" inside another) counts once.
  std::set<fs::path> seen;
  std::erase_if(files, [&](const SourceFile& f) { return !seen.insert(f.path).second; });
  return files;
}

// Reads one group number or a list of up to three. Unused places stay 0, so [2, 5] gives {2, 5,
// 0}. An absent key or an empty list gives all zeros rather than nullopt; nullopt therefore means
// a reported error, and ReadFileSettings relies on that.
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

// Reads the attribute byte from a number or from letters. Letters may come in any order and either
// case, and "-" and spaces are fillers: "R--A" gives 0x01 | 0x20 = 0x21, the same as the number
// 33. An empty string gives 0, which sets no attribute and is not the same as leaving the key out.
std::optional<uint8_t> Attributes(const toml::node& n, const std::string& where, Problems& p) {
  if (auto v = n.value_exact<int64_t>()) {
    // 0x27 is the sum of the four allowed bits, 1 + 2 + 4 + 32. A number with any other bit is
    // refused, such as 16, the directory bit.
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

// Gathers the replace options as bits, from a comma-separated string or a list, so "older, ask"
// sets two of them. "always" adds no bit: alone it gives 0, and beside other words it changes
// nothing.
std::optional<uint8_t> Replacement(const toml::node& n, const std::string& where, Problems& p) {
  std::vector<std::string> words;
  if (auto s = n.value<std::string>()) {
    std::istringstream in(*s);
    for (std::string w; std::getline(in, w, ',');) {
      // Strips the spaces around a word. For a word of nothing but spaces the first erase empties
      // it, and the second then starts at npos + 1, which is 0, on an empty string.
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

// Takes a TOML date or a "YYYY-MM-DD" string and returns the DOS date word. The year range is that
// of its seven-bit field, which counts from 1980: 1980 + 127 = 2107.
std::optional<uint16_t> DateValue(const toml::node& n, const std::string& where, Problems& p) {
  int y = 0, m = 0, d = 0;
  if (const auto* v = n.as_date()) {
    y = v->get().year;
    m = v->get().month;
    d = v->get().day;
  } else if (auto s = n.value<std::string>()) {
    // A string that does not give three numbers sets the year to 0, so the range check below
    // reports it along with dates that cannot exist.
    if (std::sscanf(s->c_str(), "%d-%d-%d", &y, &m, &d) != 3) y = 0;
  }
  // The order of the tests matters: DaysInMonth is asked only once the year and the month are
  // known to be in range.
  if (y < 1980 || y > 2107 || m < 1 || m > 12 || d < 1 || d > base::DaysInMonth(y, m)) {
    p.Add(where, "\"date\" must be a date from 1980-01-01 to 2107-12-31 (YYYY-MM-DD)");
    return std::nullopt;
  }
  return base::ToDosStamp({y, m, d, 0, 0, 0}).date;
}

// Takes a TOML time or a string and returns the DOS time word. An hour of -1 marks a value that
// could not be read, and the range check turns it into the report. Seconds may be left out of a
// string: "12:30" gives two numbers and `s` stays 0.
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
  // The date is only there to make a complete stamp; the time half alone is used.
  return base::ToDosStamp({1980, 1, 1, h, m, s}).time;
}

// Characters a volume label cannot hold.
bool VolumeLabelValid(const std::string& label) {
  return label.find_first_of(".*?/\\|,;:+=<>[]\"") == std::string::npos;
}

// How errors name a file a source gave: the source, and the file found
// when the source is a pattern or a folder.
std::string DescribeSource(const std::string& pattern, const fs::path& found, const fs::path& base) {
  std::string rel = found.lexically_relative(base).string();
  if (rel.empty() || rel.starts_with("..")) rel = found.string();
  return found == base / pattern ? pattern : pattern + " → " + rel;
}

}  // namespace

// Checks a name of 1 to 8 characters with an optional extension of 1 to 3, already in upper case.
// "README" and "README.TXT" pass; "A." and ".TXT" fail because one side of the dot is empty. The
// split is at the first dot, so "A.B.C" has the extension "B.C", which fails because a dot is not
// a name character.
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

// Puts the disk number in place of the first "?"; a template without one gives every disk the same
// text. The result can be longer than the template: "DISK ?" becomes "DISK 12" for disk 12. A
// length check made with disk 1 therefore does not cover disks from 10 up, and ReadDisks measures
// again.
std::string LabelFromTemplate(const std::string& templ, unsigned disk) {
  std::string out = templ;
  size_t q = out.find('?');
  if (q != std::string::npos) out.replace(q, 1, std::to_string(disk));
  return out;
}

// Gives a host file time as DOS date and time words. The epoch of file_clock depends on the
// platform, so the time goes through the system clock first, which yields seconds since 1970 for
// the conversion.
void DosDateTime(fs::file_time_type when, uint16_t& date, uint16_t& time) {
  const auto sys = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(when));
  const base::DosStamp stamp = clock::DosStampOfHostTime(sys.time_since_epoch().count());
  date = stamp.date;
  time = stamp.time;
}

// Takes the opposite route to DosDateTime: DOS words to seconds since 1970, then from the system
// clock to the file clock.
fs::file_time_type HostTime(uint16_t date, uint16_t time) {
  const std::chrono::sys_seconds sys{std::chrono::seconds(clock::HostTimeOfDosStamp({date, time}))};
  return std::chrono::file_clock::from_sys(sys);
}

namespace {

// ---- The manifest's tables, one reader each ---------------------------------

const toml::table& Section(const toml::table& root, const char* name, Problems& p) {
  // Stands in for a table that is absent or is no table, so each reader can run unchanged and find
  // no keys. It is static because a reference to it is returned.
  static const toml::table kEmpty;
  const toml::node* n = root.get(name);
  if (!n) return kEmpty;
  if (const toml::table* t = n->as_table()) return *t;
  p.Add(std::string("[") + name + "]", "must be a table");
  return kEmpty;
}

// A path to an existing file, relative to the manifest's folder.
std::optional<fs::path> ExistingFile(const toml::node& n, const fs::path& dir, const char* what,
                                     const std::string& where, Problems& p) {
  auto s = n.value<std::string>();
  if (!s) {
    p.Add(where, "\"file\" must be a path");
    return std::nullopt;
  }
  fs::path path = dir / *s;
  std::error_code ec;
  // A missing file is reported, yet its path is still returned and reading goes on; nullopt is
  // kept for a value that is not a string. An absolute path in the manifest replaces `dir` in the
  // join above.
  if (!fs::is_regular_file(path, ec)) p.Add(where, std::string(what) + " " + Quote(*s) + " not found");
  return path;
}

void ReadProduct(const toml::table& root, Manifest& m, Problems& p) {
  const toml::table& product = Section(root, "product", p);
  CheckKeys(product, {"name", "version", "directory", "recognition", "media"}, "[product]", p);
  // Section passes over an absent table in silence, so its absence has to be reported here. The
  // required "name" is then reported as missing too.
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
    // The word "fixed" stands for 3. Any other value goes to Integer, which accepts 0 … 255 and
    // reports the rest, including other words.
    if (auto s = r->value<std::string>(); s && *s == "fixed") m.mediaClass = 3;
    else if (auto v = Integer(product, "media", 0, 255, "[product]", p)) m.mediaClass = uint8_t(*v);
  }
}

void ReadScript(const toml::table& root, Manifest& m, Problems& p) {
  const toml::table& script = Section(root, "script", p);
  CheckKeys(script, {"file", "name"}, "[script]", p);
  if (auto f = script.get("file")) {
    m.script = ExistingFile(*f, m.dir, "script", "[script]", p);
    // Without a "name" key the script is called after its file: "scripts/setup.scr" gives
    // "SETUP.SCR". The string is known to be there, since ExistingFile returns a path only for a
    // string value. A "name" key replaces this below.
    if (m.script) m.scriptName = base::AsciiUpperText(fs::path(*f->value<std::string>()).filename().string());
  }
  if (auto n = Text(script, "name", formats::kProductTextMax, "[script]", p)) m.scriptName = *n;
  // A given name has already passed the limit in Text, so it is a name taken from the path that
  // gets cut here.
  if (m.scriptName.size() > formats::kProductTextMax) m.scriptName.resize(formats::kProductTextMax);
}

void ReadMessages(const toml::table& root, Manifest& m, Problems& p) {
  const toml::table& messages = Section(root, "messages", p);
  CheckKeys(messages, {"catalogue", "module"}, "[messages]", p);
  if (auto c = messages.get("catalogue")) {
    if (c->value<std::string>()) m.catalogue = ExistingFile(*c, m.dir, "catalogue", "[messages]", p);
    else p.Add("[messages]", "\"catalogue\" must be a path");
  }
  // With 255 as the limit, a name of 15 characters passes Text and gets the more exact message
  // about 14 characters. A refused name leaves m.moduleName as it was.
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
}

// A volume label or its template: at most 11 characters a label can hold,
// upper case.
std::optional<std::string> VolumeText(const toml::table& t, const char* key, const std::string& where,
                                      Problems& p) {
  auto v = Text(t, key, 11, where, p);
  if (!v) return std::nullopt;
  if (LabelFromTemplate(*v, 1).size() > 11) {
    p.Add(where, std::string("\"") + key + "\" " + Quote(*v) + " makes volume labels longer than 11 characters");
    return std::nullopt;
  }
  if (!VolumeLabelValid(LabelFromTemplate(*v, 1))) {
    p.Add(where, std::string("\"") + key + "\" " + Quote(*v) + " holds a character a volume label cannot hold");
    return std::nullopt;
  }
  // Returns the text with its "?" still in it; ReadDisks fills in the number for each disk.
  return base::AsciiUpperText(*v);
}

void ReadLibrary(const toml::table& root, Manifest& m, Problems& p) {
  const toml::table& library = Section(root, "library", p);
  CheckKeys(library, {"placement", "name", "capacity", "program", "label_template", "volume_template",
                      "directories"},
            "[library]", p);
  if (auto pl = library.get("placement")) {
    auto s = pl->value<std::string>();
    if (s && *s == "program") m.placement = Placement::Program;
    else if (s && *s == "separate") m.placement = Placement::Separate;
    else p.Add("[library]", "\"placement\" must be \"program\" or \"separate\"");
  }
  // Text only checks the value. What is kept is the manifest's own UTF-8 spelling, not the code
  // page 437 form.
  if (auto n = Text(library, "program", 255, "[library]", p)) {
    if (n->empty() || n->find_first_of("/\\") != std::string::npos || *n == "." || *n == "..")
      p.Add("[library]", "\"program\" must be a plain file name");
    else
      m.programName = *library.get("program")->value<std::string>();
  }
  // The placement has to be settled by now, since it decides whether "name" and "capacity" are
  // required or forbidden.
  if (m.placement == Placement::Separate) {
    if (auto n = Text(library, "name", 255, "[library]", p, true)) {
      std::string up = base::AsciiUpperText(*n);
      // IsDosName alone would accept "GAME.LIB", so the dot is refused separately: the name given
      // here must come without an extension.
      if (up.size() > 8 || up.find('.') != std::string::npos || !IsDosName(up))
        p.Add("[library]", "\"name\" " + Quote(*n) + " must be a DOS base name of 1 … 8 characters");
      else
        m.libraryName = up;
    }
    // Integer is silent about an absent key, so absence is tested first and gets its own message.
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
  if (auto t = VolumeText(library, "volume_template", "[library]", p)) m.volumeTemplate = *t;
  // A path's place in this list, counted from 1, is the entry number that a [[file]] table can
  // give as its "directory".
  if (auto d = library.get("directories")) {
    if (const toml::array* a = d->as_array()) {
      for (size_t i = 0; i < a->size(); ++i) {
        std::string where = "[library] directory " + std::to_string(i + 1);
        auto s = (*a)[i].value<std::string>();
        auto cp = s ? cp437::TextFromUtf8(*s, cp437::Glyphs::kAll) : std::nullopt;
        if (!cp) {
          p.Add(where, "must be a path in code page 437 characters");
          // An empty entry takes the place of the bad one, so the entries after it keep their
          // numbers and [[file]] tables that use those numbers do not cause further false reports.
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
}

// The [[disk]] tables, or the [[file]] ones: nullptr when absent.
const toml::array* TableArray(const toml::table& root, const char* key, const char* what, Problems& p) {
  const toml::node* n = root.get(key);
  if (!n) return nullptr;
  const toml::array* a = n->as_array();
  // This check lets the readers dereference as_table() on each element without testing it. A
  // single-bracket [file] is a table and no array, so it is reported here.
  if (!a || !a->is_array_of_tables()) {
    p.Add("", std::string(what) + " are given as [[" + key + "]] tables");
    return nullptr;
  }
  return a;
}

void ReadDisks(const toml::table& root, Manifest& m, Problems& p) {
  const toml::array* a = TableArray(root, "disk", "disks", p);
  if (!a) return;
  for (size_t i = 0; i < a->size(); ++i) {
    std::string where = "disk " + std::to_string(i + 1);
    const toml::table& t = *(*a)[i].as_table();
    CheckKeys(t, {"label", "volume"}, where, p);
    ManifestDisk disk;
    disk.label = Text(t, "label", formats::kDiskLabelMax, where, p)
                     .value_or(LabelFromTemplate(m.labelTemplate, unsigned(i + 1)));
    // There are three cases: a volume that could be read is used, an absent one comes from the
    // template, and one that Text has already reported stays empty instead of being covered up by
    // the template.
    if (auto v = Text(t, "volume", 11, where, p)) {
      if (!VolumeLabelValid(*v))
        p.Add(where, "\"volume\" " + Quote(*v) + " holds a character a volume label cannot hold");
      disk.volume = base::AsciiUpperText(*v);
    }
    else if (!t.get("volume") && !m.volumeTemplate.empty())
      disk.volume = LabelFromTemplate(m.volumeTemplate, unsigned(i + 1));
    // A given volume has passed the limit of 11 in Text, so only the template can exceed it, once
    // the number grows. "VOLUME-NO-?" makes 11 characters for disk 9 and 12 for disk 10.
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

// The number of the directory entry with this path, added when it is new.
int16_t EntryFor(Manifest& m, const std::string& path) {
  auto it = std::find(m.directories.begin(), m.directories.end(), path);
  if (it == m.directories.end()) {
    m.directories.push_back(path);
    // push_back may move the whole list, so the old iterator cannot be used any more.
    it = m.directories.end() - 1;
  }
  // Entries count from 1, because 0 means that no entry is used. A path added after three entries
  // gets number 4.
  return int16_t(it - m.directories.begin() + 1);
}

// "directory" of a [[file]]: 0, an entry number, or a path (added as an
// entry when it is new).
std::optional<int16_t> DirectoryField(const toml::node& d, Manifest& m, const std::string& where, Problems& p) {
  // The upper limit is the size of the list at this moment, so a number may also name an entry
  // that an earlier [[file]] table added.
  if (auto v = d.value_exact<int64_t>()) {
    if (*v < 0 || *v > int64_t(m.directories.size())) {
      p.Add(where, "\"directory\" " + std::to_string(*v) + " is not a directory entry (0 … " +
                       std::to_string(m.directories.size()) + ")");
      return std::nullopt;
    }
    return int16_t(*v);
  }
  auto s = d.value<std::string>();
  if (!s) {
    p.Add(where, "\"directory\" must be an entry number or a path");
    return std::nullopt;
  }
  auto cp = cp437::TextFromUtf8(*s, cp437::Glyphs::kAll);
  if (!cp || cp->size() > formats::kDirectoryPathMax) {
    p.Add(where, "\"directory\" " + Quote(*s) + " is longer than its field (87 characters)");
    return std::nullopt;
  }
  // An empty path means the same as the number 0 and adds no entry.
  if (cp->empty()) return int16_t(0);
  return EntryFor(m, *cp);
}

// The directory entry for the `folders` a file lies in below its table's
// directory: that directory itself without folders, else the path below it.
std::optional<int16_t> FolderEntry(int16_t directory, const std::vector<std::string>& folders, Manifest& m,
                                   const std::string& entry, Problems& p) {
  if (folders.empty()) return directory;
  // This is a copy, so the path can grow without changing the entry it starts from. With the entry
  // "GAME" and the folders maps and e1 it becomes "GAME\MAPS\E1".
  std::string path = directory == 0 ? std::string() : m.directories[size_t(directory - 1)];
  for (const std::string& folder : folders) {
    auto cp = cp437::TextFromUtf8(folder, cp437::Glyphs::kAll);
    std::string up = cp ? base::AsciiUpperText(*cp) : std::string();
    if (!cp || !IsDosName(up)) {
      p.Add(entry, "the folder name " + Quote(folder) + " is not a DOS 8.3 name");
      return std::nullopt;
    }
    // No separator goes at the start, so without a directory the path is just "MAPS", and none is
    // doubled after an entry that already ends in a backslash.
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += up;
  }
  if (path.size() > formats::kDirectoryPathMax) {
    p.Add(entry, "its directory " + Quote(path) + " is longer than its field (87 characters)");
    return std::nullopt;
  }
  return EntryFor(m, path);
}

std::optional<PackMethod> MethodField(const toml::node& n, const std::string& where, Problems& p) {
  auto s = n.value<std::string>();
  if (s && *s == "stored") return PackMethod::Stored;
  if (s && *s == "tree") return PackMethod::Tree;
  if (s && *s == "dictionary") return PackMethod::Dictionary;
  p.Add(where, "unknown method " + Quote(s.value_or("?")) + " (stored, tree, dictionary)");
  return std::nullopt;
}

// "name" of a [[file]] or [[plain]] table: an 8.3 name, upper case; a bad
// one is reported and clears `ok`.
std::optional<std::string> NameField(const toml::table& t, const std::string& where, Problems& p, bool& ok) {
  // An absent name and a bad one both return nullopt; `ok` tells them apart, as it is cleared for
  // the bad one alone.
  const toml::node* n = t.get("name");
  if (!n) return std::nullopt;
  auto text = n->value<std::string>();
  auto cp = text ? cp437::TextFromUtf8(*text, cp437::Glyphs::kAll) : std::nullopt;
  if (!cp || !IsDosName(base::AsciiUpperText(*cp))) {
    p.Add(where, "name " + Quote(text.value_or("?")) + " is not a DOS 8.3 name");
    ok = false;
    return std::nullopt;
  }
  return base::AsciiUpperText(*cp);
}

// The source of a [[file]] or [[plain]] table and how problems name the
// table ("file 3 (src/a.txt)"), its keys checked; nullopt without source.
struct SourceTable {
  std::string pattern;
  std::string where;
};

std::optional<SourceTable> ReadSourceTable(const toml::table& t, const char* kind, size_t index,
                                           std::initializer_list<const char*> keys, Problems& p) {
  SourceTable s;
  // The source is read before the keys are checked so that problems can show it beside the table's
  // number. A source that is not a string counts as missing.
  s.pattern = t.get("source") ? t.get("source")->value<std::string>().value_or("") : "";
  s.where = std::string(kind) + " " + std::to_string(index) + (s.pattern.empty() ? "" : " (" + s.pattern + ")");
  CheckKeys(t, keys, s.where, p);
  if (s.pattern.empty()) {
    p.Add(s.where, "\"source\" is missing");
    return std::nullopt;
  }
  return s;
}

// The files a table's source gives; nullopt (reported) when it gives none,
// or several where a "name" needs one.
std::optional<std::vector<SourceFile>> SourcesOf(const SourceTable& table, bool named, const Manifest& m,
                                                 Problems& p) {
  std::vector<SourceFile> sources = ExpandSource(m.dir, table.pattern);
  if (sources.empty()) {
    std::error_code ec;
    p.Add(table.where, HasWildcard(table.pattern)                    ? "no source file matches"
                       : fs::is_directory(m.dir / table.pattern, ec) ? "the folder holds no file"
                                                                     : "source not found");
    return std::nullopt;
  }
  // A pattern may go with a "name" as long as it finds exactly one file; several would all be
  // stored under the same name.
  if (named && sources.size() > 1) {
    p.Add(table.where, "\"name\" needs a single source, but " + std::to_string(sources.size()) + " files match");
    return std::nullopt;
  }
  return sources;
}

// The stored 8.3 name of a file: the one given, else its own.
std::optional<std::string> StoredName(const fs::path& source, const std::optional<std::string>& given,
                                      const std::string& entry, Problems& p) {
  // A given name has already been checked by NameField. Otherwise the file's own name must fit
  // once in upper case: "readme.txt" becomes "README.TXT".
  if (given) return given;
  auto cp = cp437::TextFromUtf8(source.filename().string(), cp437::Glyphs::kAll);
  std::string up = cp ? base::AsciiUpperText(*cp) : std::string();
  if (!cp || !IsDosName(up)) {
    p.Add(entry, "the file name " + Quote(source.filename().string()) + " is not a DOS 8.3 name; give one with \"name\"");
    return std::nullopt;
  }
  return up;
}

// What one [[file]] table says about every file its source gives.
struct FileSettings {
  // The starting point that AddFile copies for each file before it fills in the source, size, name
  // and times.
  ManifestFile common;
  // Empty means that each file takes the attributes the host reports for it; a given 0 means none
  // at all.
  std::optional<uint8_t> attributes;
  // Without a date, the source's last write time supplies it, and also the time of day unless one
  // is given.
  std::optional<uint16_t> date, time;
  std::optional<std::string> name;
  bool ok = true;  // every setting is sound
};

// The settings of a [[file]] table, each problem reported.
FileSettings ReadFileSettings(const toml::table& t, Manifest& m, const std::string& where, Problems& p) {
  FileSettings s;
  // Stores a value that was read, or notes that the table is unsound. It must be called only for
  // keys that are present, since nullopt counts as an error here; Groups can be called without
  // that test because it returns zeros for an absent key.
  auto take = [&](auto value, auto& into) {
    if (value) into = *value;
    else s.ok = false;
  };
  take(Groups(t, "groups", where, p), s.common.groups);
  take(Groups(t, "required", where, p), s.common.requiredGroups);
  if (auto d = t.get("directory")) take(DirectoryField(*d, m, where, p), s.common.directory);
  if (auto me = t.get("method")) take(MethodField(*me, where, p), s.common.method);
  if (auto c = t.get("crc")) {
    if (auto b = c->value_exact<bool>()) s.common.checkCrc = *b;
    else { p.Add(where, "\"crc\" must be true or false"); s.ok = false; }
  }
  if (auto r = t.get("replace")) take(Replacement(*r, where, p), s.common.replace);
  if (auto at = t.get("attributes")) take(Attributes(*at, where, p), s.attributes);
  if (auto d = t.get("date")) take(DateValue(*d, where, p), s.date);
  if (auto tm = t.get("time")) take(TimeValue(*tm, where, p), s.time);
  s.name = NameField(t, where, p, s.ok);
  return s;
}

// Where each stored file already lies: (directory, name) → the entry that gave it.
using TakenNames = std::map<std::pair<std::string, std::string>, std::string>;

// Adds the file `src` of [[file]] number `index` with its table's settings.
void AddFile(const FileSettings& s, const SourceFile& found, size_t index, const std::string& pattern, Manifest& m,
             TakenNames& taken, Problems& p) {
  const fs::path& src = found.path;
  // Each file starts from a copy, so the directory set below for one file's folders does not carry
  // over to the next.
  ManifestFile f = s.common;
  f.source = src;
  f.entry = "file " + std::to_string(index) + " (" + DescribeSource(pattern, src, m.dir) + ")";
  // For a file in a subfolder this replaces the table's directory with the entry for that folder,
  // which is added to the list if it is new.
  if (auto d = FolderEntry(s.common.directory, found.folders, m, f.entry, p)) f.directory = *d;
  else return;
  std::error_code ec;
  f.size = fs::file_size(src, ec);
  if (ec) {
    p.Add(f.entry, "cannot read the source: " + ec.message());
    return;
  }
  if (f.size > 0xFFFFFFFFull) {
    p.Add(f.entry, "is " + std::to_string(f.size) + " bytes; the library's 32-bit fields hold at most 4294967295");
    return;
  }
  if (auto name = StoredName(src, s.name, f.entry, p)) f.name = *name;
  else return;
  // A date given alone is that day at midnight; a time alone, the source's day.
  if (s.date) {
    f.date = *s.date;
    f.time = s.time.value_or(0);
  } else {
    uint16_t d = 0, tm = 0;
    DosDateTime(fs::last_write_time(src, ec), d, tm);
    f.date = d;
    f.time = s.time.value_or(tm);
  }
  f.attributes = s.attributes ? *s.attributes : platform::ReadHostDosAttributes(src.string());
  // Brings different spellings of one directory together: "ART\" and "art" are separate entries
  // but both give the key "ART". A lone "\" is kept, as it would otherwise look like directory 0,
  // whose key is empty.
  std::string dirKey = f.directory == 0 ? std::string() : base::AsciiUpperText(m.directories[size_t(f.directory - 1)]);
  while (dirKey.size() > 1 && dirKey.back() == '\\') dirKey.pop_back();
  // emplace leaves an earlier entry in place, so the message can say which source came first.
  // Groups are not part of the key: two variants of a file for different groups cannot share a
  // directory and a name.
  auto [it, fresh] = taken.emplace(std::make_pair(dirKey, f.name), f.entry);
  if (!fresh) {
    p.Add(f.entry, f.name + " in directory " + std::to_string(f.directory) + " is already given by " + it->second);
    return;
  }
  m.files.push_back(std::move(f));
}

void ReadFiles(const toml::table& root, Manifest& m, Problems& p) {
  const toml::array* a = TableArray(root, "file", "files", p);
  if (!a) return;
  // Shared by all [[file]] tables, so a clash between two tables is found as well as one within a
  // table.
  TakenNames taken;
  for (size_t i = 0; i < a->size(); ++i) {
    const toml::table& t = *(*a)[i].as_table();
    const std::optional<SourceTable> table =
        ReadSourceTable(t, "file", i + 1, {"source", "name", "groups", "required", "directory", "method", "crc",
                                           "replace", "attributes", "date", "time"}, p);
    if (!table) continue;
    const FileSettings settings = ReadFileSettings(t, m, table->where, p);
    // The sources are looked up even when a setting was bad, so a table with both faults has both
    // reported in one run.
    const auto sources = SourcesOf(*table, settings.name.has_value(), m, p);
    if (!sources || !settings.ok) continue;
    // Files are added in table order and, within a table, in the order ExpandSource gives.
    for (const auto& src : *sources) AddFile(settings, src, i + 1, table->pattern, m, taken, p);
  }
}

// The names a plain file on a disk may not take: the program file, the
// library files, DISK.ID and the volume label file.
bool NameTakenOnDisk(const Manifest& m, const std::string& name, unsigned disk) {
  // The program file takes its name on disk 1 alone. DISK.ID and the label file name are refused
  // on every disk, and the library name is worked out for the disk in question.
  if (name == base::AsciiUpperText(m.programName) && disk == 1) return true;
  if (name == formats::kDiskIdFileName || name == dos::kVolumeLabelFileName) return true;
  if (m.placement == Placement::Separate && name == formats::LibraryFileForDisk(m.libraryName + ".000", disk))
    return true;
  return false;
}

void ReadPlainFiles(const toml::table& root, Manifest& m, Problems& p) {
  const toml::array* a = TableArray(root, "plain", "plain files", p);
  if (!a) return;
  // The key includes the disk, so the same name may appear on two different disks.
  std::set<std::pair<unsigned, std::string>> taken;
  for (size_t i = 0; i < a->size(); ++i) {
    const toml::table& t = *(*a)[i].as_table();
    const std::optional<SourceTable> table = ReadSourceTable(t, "plain", i + 1, {"source", "name", "disk", "text"}, p);
    if (!table) continue;
    const std::string& where = table->where;
    ManifestPlain common;
    bool ok = true;
    // Integer returns nothing both for an absent key and for a bad one. An absent key leaves the
    // default disk; a bad one makes the table unsound.
    if (auto d = Integer(t, "disk", 1, 255, where, p)) common.disk = unsigned(*d);
    else if (t.get("disk")) ok = false;
    if (common.disk != 1 && m.placement == Placement::Program) {
      p.Add(where, "\"disk\" needs placement = \"separate\"; the program file is the only disk");
      ok = false;
    }
    if (auto x = t.get("text")) {
      if (auto b = x->value_exact<bool>()) common.text = *b;
      else { p.Add(where, "\"text\" must be true or false"); ok = false; }
    }
    const std::optional<std::string> name = NameField(t, where, p, ok);
    const auto sources = SourcesOf(*table, name.has_value(), m, p);
    if (!sources || !ok) continue;
    for (const SourceFile& src : *sources) {
      ManifestPlain f = common;
      f.source = src.path;
      f.entry = "plain " + std::to_string(i + 1) + " (" + DescribeSource(table->pattern, src.path, m.dir) + ")";
      if (!src.folders.empty()) {
        p.Add(f.entry, "plain files lie in a disk's root folder; this one is in " + Quote(src.folders.front()));
        continue;
      }
      if (auto stored = StoredName(src.path, name, f.entry, p)) f.name = *stored;
      else continue;
      if (NameTakenOnDisk(m, f.name, f.disk)) {
        p.Add(f.entry, f.name + " is the name of a file the build writes on disk " + std::to_string(f.disk));
        continue;
      }
      if (!taken.emplace(f.disk, f.name).second) {
        p.Add(f.entry, f.name + " is already on disk " + std::to_string(f.disk));
        continue;
      }
      m.plainFiles.push_back(std::move(f));
    }
  }
}

}  // namespace

Manifest LoadManifest(const fs::path& path) {
  Manifest m;
  m.path = path;
  // A bare "game.toml" has an empty parent path. Listing an empty path fails, so a pattern such as
  // "*.txt" would find nothing; "." makes it work.
  m.dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  Problems p(path.string());

  toml::table root;
  try {
    root = toml::parse_file(path.string());
  } catch (const toml::parse_error& e) {
    // A syntax error leaves no table to read, so this is the one problem that is thrown at once,
    // with the line where the parser stopped.
    std::ostringstream where;
    where << "line " << e.source().begin.line;
    p.Add(where.str(), std::string(e.description()));
    throw ManifestErrors(p.Take());
  }

  CheckKeys(root, {"product", "script", "messages", "library", "disk", "file", "plain"}, "", p);
  // ReadLibrary must run before the readers below it: ReadDisks uses its label and volume
  // templates, ReadFiles numbers and extends its directories, and ReadPlainFiles checks names and
  // disks against its placement, program name and library name.
  ReadProduct(root, m, p);
  ReadScript(root, m, p);
  ReadMessages(root, m, p);
  ReadLibrary(root, m, p);
  ReadDisks(root, m, p);
  ReadFiles(root, m, p);
  ReadPlainFiles(root, m, p);
  // Entry numbers are held as int16_t, whose largest value is 32767. The count is taken after all
  // the readers because [[file]] tables add entries of their own.
  if (m.directories.size() > 32767) p.Add("[library]", "more than 32767 directory entries");
  if (p.Any()) throw ManifestErrors(p.Take());
  return m;
}

}  // namespace tvx::pack
