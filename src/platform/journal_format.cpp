/*
 * Turns journal lines into one-line JSON objects and back. FormatLine picks a writer by the type
 * held in the variant, and ParseLine picks the matching reader by the "kind" text. The readers
 * fetch members through small typed helpers that throw Bad, which ParseLine catches and hands on
 * as the reason. Many members are left out when they hold their default and read back as that
 * default, so a writer and its reader have to change together.
 */
#include "platform/journal_format.h"

#include <nlohmann/json.hpp>

#include "base/content_hash.h"

namespace tvx::journal {

namespace {

using Json = nlohmann::ordered_json;

// Indexed by the value of Change, in both directions: ChangeName looks up by index, and ParseLine
// casts the index found back to Change. An entry out of step with the enum would give lines the
// wrong kind.
constexpr std::string_view kChangeNames[] = {"mkdir",   "rmdir", "create", "replace",   "delete",  "rename", "attributes",
                                             "modify",  "write", "closed", "temporary", "scratch", "program"};

// Strict check: each sequence is decoded to its code point, because a well-formed bit pattern
// alone does not make it valid.
bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and 0 marks a byte that cannot start a sequence. 0xC3
    // shifted right by 5 is 6, so two bytes; 0x80 fits no case.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // Keeps the payload bits of the lead byte; each following byte adds six. C3 A9 gives 3, then 3
    // << 6 | 0x29 = 0xE9.
    uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past 0x10FFFF. C0 80, for example, decodes to
    // 0, which is below the 0x80 that two bytes must reach.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

// A host text: a string when it is UTF-8, else {"hex": …}.
Json HostJson(const std::string& s) {
  // A name of the single byte E9 is not UTF-8, since that byte announces three, and becomes
  // {"hex":"e9"}. The exact bytes survive the journal this way.
  if (ValidUtf8(s)) return s;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : s) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return Json{{"hex", hex}};
}

// Reading throws this; ParseLine turns it into the reason.
struct Bad {
  std::string why;
};

// The reference points into `j`, so it must not outlive the parsed line.
const Json& Field(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) throw Bad{std::string("no \"") + key + "\""};
  return *it;
}

// The reverse of HostJson. An object must hold "hex" and nothing else, with an even number of
// lower-case digits; other shapes throw.
std::string HostText(const Json& v, const char* key) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_object() && v.size() == 1 && v.contains("hex") && v["hex"].is_string()) {
    const std::string hex = v["hex"].get<std::string>();
    if (hex.size() % 2 == 0) {
      std::string out;
      for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (size_t k = i; k < i + 2; ++k) {
          const char c = hex[k];
          // Two digits make one byte: "e9" gives 14 * 16 + 9 = 233. Upper-case digits yield -1 and
          // are refused, as HostJson does not write them.
          const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
          if (d < 0) throw Bad{std::string("\"") + key + "\" is not a text"};
          value = value * 16 + d;
        }
        out += char(value);
      }
      return out;
    }
  }
  throw Bad{std::string("\"") + key + "\" is not a text"};
}

std::string HostField(const Json& j, const char* key) { return HostText(Field(j, key), key); }
// Here and in the other optional readers a missing key gives the default, but a key that is
// present with the wrong type still throws.
std::string OptionalHost(const Json& j, const char* key) { return j.contains(key) ? HostField(j, key) : std::string(); }

// For texts written as plain strings; unlike HostText it takes no hex form.
std::string String(const Json& j, const char* key) {
  const Json& v = Field(j, key);
  if (!v.is_string()) throw Bad{std::string("\"") + key + "\" is not a text"};
  return v.get<std::string>();
}
std::string OptionalString(const Json& j, const char* key) { return j.contains(key) ? String(j, key) : std::string(); }

int64_t Integer(const Json& j, const char* key) {
  const Json& v = Field(j, key);
  if (!v.is_number_integer()) throw Bad{std::string("\"") + key + "\" is not a whole number"};
  return v.get<int64_t>();
}
int64_t OptionalInteger(const Json& j, const char* key, int64_t otherwise) {
  return j.contains(key) ? Integer(j, key) : otherwise;
}

uint64_t Unsigned(const Json& j, const char* key) {
  const Json& v = Field(j, key);
  // The JSON parser stores a whole number without a minus sign as unsigned, so this refuses -1 as
  // well as 1.5.
  if (!v.is_number_unsigned()) throw Bad{std::string("\"") + key + "\" is not a count"};
  return v.get<uint64_t>();
}

bool Boolean(const Json& j, const char* key) {
  const Json& v = Field(j, key);
  if (!v.is_boolean()) throw Bad{std::string("\"") + key + "\" is not true or false"};
  return v.get<bool>();
}

char DriveLetter(const Json& j) {
  const std::string d = String(j, "drive");
  if (d.size() != 1 || d[0] < 'A' || d[0] > 'Z') throw Bad{"\"drive\" is not a drive letter"};
  return d[0];
}

// Seconds and nanoseconds stay two whole numbers, because a single floating-point number could not
// hold both exactly.
Json TimeJson(const Time& t) { return Json::array({t.sec, t.nsec}); }
Time TimeOf(const Json& v, const char* key) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer())
    throw Bad{std::string("\"") + key + "\" is not a time"};
  return Time{v[0].get<int64_t>(), v[1].get<int64_t>()};
}
std::optional<Time> OptionalTime(const Json& j, const char* key) {
  if (!j.contains(key)) return std::nullopt;
  return TimeOf(j[key], key);
}

Json ContentJson(const Content& c) {
  // Room for 16 hexadecimal digits and the closing zero.
  char hash[17];
  base::HashText(c.hash, hash);
  return Json{{"size", c.size}, {"hash", hash}};
}
Content ContentOf(const Json& v) {
  if (!v.is_object()) throw Bad{"\"after\" is not a content"};
  Content c;
  c.size = Unsigned(v, "size");
  if (!base::ParseHashText(String(v, "hash"), c.hash)) throw Bad{"\"hash\" is not 16 hexadecimal digits"};
  return c;
}

Json StateJson(const EntryState& s) {
  Json j{{"mode", s.mode}, {"uid", s.uid}, {"gid", s.gid}, {"mtime", TimeJson(s.mtime)}};
  // A missing "attr" means that the entry had no stored value, while an empty text means a stored
  // value of zero length. Undo needs the difference: PutStoredValue removes for the one and writes
  // for the other.
  if (s.attrValue) j["attr"] = HostJson(*s.attrValue);
  return j;
}
EntryState StateOf(const Json& v) {
  if (!v.is_object()) throw Bad{"\"before\" is not a state"};
  EntryState s;
  s.mode = uint32_t(Unsigned(v, "mode"));
  s.uid = uint32_t(Unsigned(v, "uid"));
  s.gid = uint32_t(Unsigned(v, "gid"));
  s.mtime = TimeOf(Field(v, "mtime"), "mtime");
  if (v.contains("attr")) s.attrValue = HostField(v, "attr");
  return s;
}

Json StartJson(const StartLine& s) {
  Json drives = Json::array();
  for (const DriveRoot& d : s.drives) {
    Json e{{"drive", std::string(1, d.drive)}, {"root", HostJson(d.root)}};
    // "media" is left out for a drive without any, and StartOf then leaves the list empty.
    if (!d.media.empty()) {
      Json media = Json::array();
      for (const std::string& m : d.media) media.push_back(HostJson(m));
      e["media"] = media;
    }
    drives.push_back(e);
  }
  return Json{{"kind", "start"},      {"journal", kJournalName},  {"version", s.version},
              {"tarvenix", s.tarvenix}, {"program", HostJson(s.program)}, {"dosProgram", s.dosProgram},
              {"pid", s.pid},           {"time", s.time},             {"kept", HostJson(s.kept)},
              {"drives", drives}};
}

StartLine StartOf(const Json& j) {
  StartLine s;
  if (String(j, "journal") != kJournalName) throw Bad{"not a journal of tarvenix"};
  s.version = int(Integer(j, "version"));
  // Another version may have other members, and reading them here could throw and hide the real
  // reason. The rest of `s` stays at its defaults, so check the version before using it.
  if (s.version != kJournalVersion) return s;   // the caller tells of the version
  s.tarvenix = String(j, "tarvenix");
  s.program = HostField(j, "program");
  s.dosProgram = String(j, "dosProgram");
  s.pid = Integer(j, "pid");
  s.time = String(j, "time");
  s.kept = HostField(j, "kept");
  const Json& drives = Field(j, "drives");
  if (!drives.is_array()) throw Bad{"\"drives\" is not a list"};
  for (const Json& e : drives) {
    if (!e.is_object()) throw Bad{"a drive is not an object"};
    DriveRoot d;
    d.drive = DriveLetter(e);
    d.root = HostField(e, "root");
    if (e.contains("media")) {
      if (!e["media"].is_array()) throw Bad{"\"media\" is not a list"};
      for (const Json& m : e["media"]) d.media.push_back(HostText(m, "media"));
    }
    s.drives.push_back(std::move(d));
  }
  return s;
}

// What gets written follows from which fields are set: a zero drive, an empty text or an unset
// optional leaves its key out. The checks on what a kind must carry are in ChangeOf.
Json ChangeJson(const ChangeLine& c) {
  Json j{{"kind", ChangeName(c.change)}, {"seq", c.seq}};
  if (c.drive) {
    j["drive"] = std::string(1, c.drive);
    if (c.medium) j["medium"] = c.medium;
    j["path"] = HostJson(c.path);
    if (!c.dos.empty()) j["dos"] = c.dos;
  }
  if (c.change == Change::kRename) {
    j["to"] = HostJson(c.to);
    if (!c.toDos.empty()) j["toDos"] = c.toDos;
  }
  if (c.dirTime) j["dirTime"] = TimeJson(*c.dirTime);
  if (c.toDirTime) j["toDirTime"] = TimeJson(*c.toDirTime);
  if (!c.kept.empty()) j["kept"] = HostJson(c.kept);
  if (!c.keptProblem.empty()) j["keptProblem"] = c.keptProblem;
  if (c.after) j["after"] = ContentJson(*c.after);
  if (c.before) j["before"] = StateJson(*c.before);
  // -1 stands for not given, because 0 is a real value (no attributes set) and has to be written.
  if (c.attributes >= 0) j["attributes"] = c.attributes;
  if (c.of) j["of"] = c.of;
  if (c.systemFile) {
    j["systemFile"] = true;
    if (!c.backup.empty()) j["backup"] = c.backup;
  }
  if (!c.name.empty()) j["name"] = HostJson(c.name);
  if (c.change == Change::kProgram) {
    j["program"] = HostJson(c.program);
    Json args = Json::array();
    for (const std::string& a : c.args) args.push_back(HostJson(a));
    j["args"] = args;
    j["directory"] = HostJson(c.directory);
    j["undoable"] = false;
  }
  return j;
}

// Reads the common members first, then throws Bad where the kind lacks something it cannot do
// without. ParseLine has already settled `change` from the line's kind.
ChangeLine ChangeOf(const Json& j, Change change) {
  ChangeLine c;
  c.change = change;
  c.seq = uint32_t(Unsigned(j, "seq"));
  // Once a drive is named, "path" is required; "medium" and "dos" may be missing, as ChangeJson
  // leaves them out when zero or empty.
  if (j.contains("drive")) {
    c.drive = DriveLetter(j);
    c.medium = uint32_t(OptionalInteger(j, "medium", 0));
    c.path = HostField(j, "path");
    c.dos = OptionalString(j, "dos");
  }
  // These three kinds may come without a drive. A write or closed line has to carry a nonzero "of"
  // instead, checked below.
  const bool onDrive = change != Change::kWrite && change != Change::kClosed && change != Change::kProgram;
  if (onDrive && !c.drive) throw Bad{"no \"drive\""};
  if (change == Change::kRename) {
    c.to = HostField(j, "to");
    c.toDos = OptionalString(j, "toDos");
  }
  c.dirTime = OptionalTime(j, "dirTime");
  c.toDirTime = OptionalTime(j, "toDirTime");
  c.kept = OptionalHost(j, "kept");
  c.keptProblem = OptionalString(j, "keptProblem");
  if (j.contains("after")) c.after = ContentOf(j["after"]);
  if (j.contains("before")) c.before = StateOf(j["before"]);
  c.attributes = int(OptionalInteger(j, "attributes", -1));
  // A missing key has become -1 by now, so one test catches both absence and a value that does not
  // fit a byte; 0 and 255 pass.
  if (change == Change::kAttributes && (c.attributes < 0 || c.attributes > 255)) throw Bad{"no \"attributes\""};
  c.of = uint32_t(OptionalInteger(j, "of", 0));
  // A missing "of" was read as 0, so 0 cannot serve as a reference.
  if ((change == Change::kWrite || change == Change::kClosed) && c.of == 0) throw Bad{"no \"of\""};
  if (change == Change::kClosed && !c.after) throw Bad{"no \"after\""};
  // Both kinds need the earlier state: without it there would be no recorded mode, owner or stored
  // value to go back to.
  if ((change == Change::kRemoveDirectory || change == Change::kAttributes) && !c.before) throw Bad{"no \"before\""};
  if (j.contains("systemFile")) c.systemFile = Boolean(j, "systemFile");
  c.backup = OptionalString(j, "backup");
  c.name = OptionalHost(j, "name");
  if (change == Change::kProgram) {
    c.program = HostField(j, "program");
    c.directory = OptionalHost(j, "directory");
    if (j.contains("args")) {
      if (!j["args"].is_array()) throw Bad{"\"args\" is not a list"};
      for (const Json& a : j["args"]) c.args.push_back(HostText(a, "args"));
    }
  }
  return c;
}

Json EndJson(const EndLine& e) {
  Json j{{"kind", "end"}, {"how", e.how}, {"exitCode", e.exitCode}};
  // Zero means no error and no signal; both are left out then, and EndOf reads them back as zero.
  if (e.error) j["error"] = e.error;
  if (e.signal) j["signal"] = e.signal;
  j["problemsAsked"] = e.problemsAsked;
  j["problemsGoneOn"] = e.problemsGoneOn;
  if (!e.completion.empty()) j["completion"] = e.completion;
  j["result"] = e.success ? "success" : "failure";
  if (!e.time.empty()) j["time"] = e.time;
  return j;
}

// Just "how" and "exitCode" are required; the counts, texts and time fall back to zero or empty.
EndLine EndOf(const Json& j) {
  EndLine e;
  e.how = String(j, "how");
  e.exitCode = int(Integer(j, "exitCode"));
  e.error = int(OptionalInteger(j, "error", 0));
  e.signal = int(OptionalInteger(j, "signal", 0));
  e.problemsAsked = uint32_t(OptionalInteger(j, "problemsAsked", 0));
  e.problemsGoneOn = uint32_t(OptionalInteger(j, "problemsGoneOn", 0));
  e.completion = OptionalString(j, "completion");
  // A missing result, or a word other than "success", counts as failure.
  e.success = OptionalString(j, "result") == "success";
  e.time = OptionalString(j, "time");
  return e;
}

Json UndoneJson(const UndoneLine& u) { return Json{{"kind", "undone"}, {"run", u.run}, {"seq", u.seq}}; }

UndoneLine UndoneOf(const Json& j) { return UndoneLine{Unsigned(j, "run"), uint32_t(Unsigned(j, "seq"))}; }

Json UndoJson(const UndoLine& u) {
  return Json{{"kind", "undo"}, {"time", u.time}, {"complete", u.complete}, {"undone", u.undone},
              {"notUndone", u.notUndone}};
}

UndoLine UndoOf(const Json& j) {
  UndoLine u;
  u.time = OptionalString(j, "time");
  // Required, unlike the counts below: a line that does not say whether the undo was complete is
  // refused, not taken as either.
  u.complete = Boolean(j, "complete");
  u.undone = uint32_t(OptionalInteger(j, "undone", 0));
  u.notUndone = uint32_t(OptionalInteger(j, "notUndone", 0));
  return u;
}

}  // namespace

std::string_view ChangeName(Change change) { return kChangeNames[static_cast<size_t>(change)]; }

// The last branch takes whatever type is left, so a new kind of line needs its own branch before
// it. An indent of -1 puts the object on one line, and line breaks inside texts are escaped, so
// the newline added at the end is the sole one in the result.
std::string FormatLine(const Line& line) {
  Json j = std::visit(
      [](const auto& l) -> Json {
        using T = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<T, StartLine>) return StartJson(l);
        else if constexpr (std::is_same_v<T, ChangeLine>) return ChangeJson(l);
        else if constexpr (std::is_same_v<T, EndLine>) return EndJson(l);
        else if constexpr (std::is_same_v<T, UndoneLine>) return UndoneJson(l);
        else return UndoJson(l);
      },
      line);
  // Every host text is UTF-8 or written as hex; a DOS text came from code
  // page 437 as UTF-8. Anything else still gives a line.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// On success `problem` is empty; on nullopt it holds the reason. A line cut short in the middle of
// its object ends up here as "not a JSON object".
std::optional<Line> ParseLine(std::string_view text, std::string& problem) {
  problem.clear();
  // With exceptions turned off, bad syntax gives a discarded value, tested next.
  const Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    problem = "not a JSON object";
    return std::nullopt;
  }
  // Bad carries the readers' own reasons. Json::exception covers what the library throws itself,
  // so neither kind reaches the caller.
  try {
    const std::string kind = String(j, "kind");
    if (kind == "start") return StartOf(j);
    if (kind == "end") return EndOf(j);
    if (kind == "undo") return UndoOf(j);
    if (kind == "undone") return UndoneOf(j);
    // The position in the table is the enum value: "rename" is found at index 5 and becomes Change
    // 5. The four kinds tested above are not in the table, so a change may not take one of their
    // names.
    for (size_t i = 0; i < std::size(kChangeNames); ++i)
      if (kind == kChangeNames[i]) return ChangeOf(j, static_cast<Change>(i));
    problem = "a line of the unknown kind \"" + kind + "\"";
  } catch (const Bad& b) {
    problem = b.why;
  } catch (const Json::exception& e) {
    problem = e.what();
  }
  return std::nullopt;
}

}  // namespace tvx::journal
