// The install journal (TARVENIX_JOURNAL): one JSON object a line, appended
// and flushed before the change it describes. A file holds one run or more,
// each from its start line:
//
//   {"kind":"start","journal":"tarvenix-journal","version":1,"tarvenix":"1.0.0",
//    "program":"/srv/set/DISK1/INSTALL","dosProgram":"A:\\INSTALL","pid":4242,
//    "time":"2024-05-01T12:00:00Z","kept":"install.jsonl.d",
//    "drives":[{"drive":"C","root":"/home/u/.local/share/tarvenix/C"},
//              {"drive":"A","root":"/srv/set/DISK1","media":["/srv/set/DISK1","/srv/set/DISK2"]}]}
//   {"kind":"mkdir","seq":1,"drive":"C","path":"LUMEN","dos":"C:\\LUMEN","dirTime":[1714564800,0]}
//   {"kind":"create","seq":2,"drive":"C","path":"LUMEN/LUMEN.EXE","dos":"C:\\LUMEN\\LUMEN.EXE",
//    "dirTime":[…],"after":{"size":51234,"hash":"0f3c…"}}
//   {"kind":"replace","seq":9,"drive":"C","path":"CONFIG.SYS","dos":"C:\\CONFIG.SYS","dirTime":[…],
//    "kept":"0-9","after":{…},"systemFile":true,"backup":"C:\\CONFIG.01"}
//   {"kind":"program","seq":12,"program":"/bin/sh","args":["/bin/sh","-c","sh WELCOME.BAT"],
//    "directory":"/home/u/.local/share/tarvenix/C/LUMEN","undoable":false}
//   {"kind":"end","how":"normal","exitCode":0,"problemsAsked":0,"problemsGoneOn":0,
//    "completion":"finished","result":"success","time":"…"}
//   {"kind":"undone","run":0,"seq":15}          (appended by an undo, one per change it undid)
//   {"kind":"undo","time":"…","complete":true,"undone":14,"notUndone":0}   (and at its end)
//
// Paths of change lines are host names below the root of their drive (the
// medium in it, counted from 1, for a drive holding several), '/' between
// them; "dirTime" is the modification time of the folder holding the entry
// before the change. Kept copies of replaced, deleted and modified files lie
// in the folder "kept" beside the journal. A host text that is not UTF-8 is
// written as {"hex":"…"}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tvx::journal {

inline constexpr std::string_view kJournalName = "tarvenix-journal";
inline constexpr int kJournalVersion = 1;

struct Time {
  int64_t sec = 0;
  int64_t nsec = 0;
  bool operator==(const Time&) const = default;
};

// A file's content: its size and its content hash (base/content_hash.h).
struct Content {
  uint64_t size = 0;
  uint64_t hash = 0;
  bool operator==(const Content&) const = default;
};

// An entry's host state before its attributes change or it is removed.
struct EntryState {
  uint32_t mode = 0;                    // permission bits
  uint32_t uid = 0, gid = 0;
  std::optional<std::string> attrValue; // the stored DOS attributes (user.DOSATTRIB) as they were
  Time mtime;
};

struct DriveRoot {
  char drive = 0;
  std::string root;                     // host folder of the drive (of the medium in it at start)
  std::vector<std::string> media;       // a removable drive's media, in order
};

struct StartLine {
  int version = kJournalVersion;
  std::string tarvenix;                 // the program's version
  std::string program;                  // host path of the program file
  std::string dosProgram;               // its DOS path
  int64_t pid = 0;
  std::string time;                     // UTC, 2024-05-01T12:00:00Z
  std::string kept;                     // name of the folder of kept copies, beside the journal
  std::vector<DriveRoot> drives;
};

enum class Change : uint8_t {
  kMakeDirectory,    // path made
  kRemoveDirectory,  // path removed; before
  kCreate,           // a file made where there was none; after
  kReplace,          // a file put in place of the old one; kept, after
  kDelete,           // kept
  kRename,           // path to `to`
  kAttributes,       // the DOS attributes `attributes` given; before
  kModify,           // an existing file opened for writing in place; kept
  kWrite,            // the file of line `of` is written to after it was made
  kClosed,           // the file of line `of` closed with its content `after`
  kTemporary,        // a temporary file of this run made in the folder `path`
  kScratch,          // the scratch folder `path` of this run, with its file `name`
  kProgram,          // a program started: not undoable
};

struct ChangeLine {
  Change change = Change::kCreate;
  uint32_t seq = 0;                     // counts the change lines of a run from 1
  char drive = 0;
  uint32_t medium = 0;                  // from 1; 0 for a drive without media
  std::string path;                     // host path below the root
  std::string to;                       // kRename: the new path
  std::string dos, toDos;               // the DOS paths, for the reports
  std::optional<Time> dirTime, toDirTime;
  std::string kept;                     // name of the kept copy; empty when none could be made
  std::string keptProblem;              // why not
  std::optional<Content> after;
  std::optional<EntryState> before;
  int attributes = -1;                  // kAttributes: the byte given
  uint32_t of = 0;                      // kWrite, kClosed
  bool systemFile = false;              // the file of a Modify block
  std::string backup;                   // its backup's DOS path, when one was made
  std::string name;                     // kScratch: the file in the folder
  std::string program, directory;       // kProgram
  std::vector<std::string> args;
};

struct EndLine {
  std::string how;                      // normal, quit, script-error, out-of-keys, signal, fatal, past-end
  int exitCode = 0;
  int error = 0;                        // script-error: the code shown (2000 + the error's number)
  int signal = 0;
  uint32_t problemsAsked = 0, problemsGoneOn = 0;
  std::string completion;               // dontcare, unfinished, finished
  bool success = false;                 // a normal end, no problem gone on from, not left unfinished
  std::string time;
};

// A change an undo has undone (or found undone): a later undo passes it by.
// The run is named by where its start line begins in the file.
struct UndoneLine {
  uint64_t run = 0;
  uint32_t seq = 0;
};

struct UndoLine {
  std::string time;
  bool complete = false;
  uint32_t undone = 0, notUndone = 0;
};

using Line = std::variant<StartLine, ChangeLine, EndLine, UndoneLine, UndoLine>;

// The line's text, ending with a line feed.
std::string FormatLine(const Line& line);

// The record of one line of text (without its line feed); nullopt, with the
// reason, when it is not a line of a journal of this version. A start line
// of another version is read (its version tells).
std::optional<Line> ParseLine(std::string_view text, std::string& problem);

// Names of the kinds of change and of the end, as the lines spell them.
std::string_view ChangeName(Change change);

}  // namespace tvx::journal
