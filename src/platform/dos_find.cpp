// Directory search: find first / find next over a directory listing with
// 8.3 patterns and DOS attribute masks.

#include <sys/stat.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/dos_internal.h"

namespace tvx::dos {

using namespace detail;

// The position of one search, kept between FindFirst and FindNext. Advance runs through the phases
// in order: volume label, the two dot entries, the listing, done. The iterator belongs to the map
// inside w.listing, so it must be set anew whenever that listing is exchanged or its generation
// moves on.
struct FindState {
  enum Phase { kLabel, kDot, kDotDot, kEntries, kDone };
  Walk w;
  char drive = 0;
  size_t medium = 0;          // the medium in the drive when the search began
  bool isRoot = false;
  Fcb pattern{};
  uint8_t mask = 0;
  bool exact = false;         // no wildcards: one lookup
  std::string exactName;
  Phase phase = kLabel;
  std::map<std::string, Entry>::const_iterator it;
  uint64_t generation = 0;
  std::string last;           // the last name looked at, to go on after changes
  bool started = false;
};

namespace {

// Entries with hidden, system or directory bits need those bits in the mask.
bool MaskAllows(uint8_t attr, uint8_t mask) {
  // Read-only and archive bits never hide an entry. A file that is both hidden and system needs
  // both bits in the mask; one of them is not enough.
  return (attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~mask) == 0;
}

void FillFromStat(FindData& out, uint8_t attr, const struct stat& st, const std::string& name) {
  out.attr = attr;
  const base::DosStamp stamp = clock::DosStampOfHostTime(st.st_mtim.tv_sec);
  out.date = stamp.date;
  out.time = stamp.time;
  // Directories report size 0, and files too large for 32 bits report UINT32_MAX.
  out.size = S_ISDIR(st.st_mode) ? 0 : st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
  out.name = name;
}

// Puts a label into 8.3 form with a dot after the eighth character: BACKUPDISK1 becomes
// BACKUPDI.SK1. Blanks at the end of the first part are dropped. Labels of up to eight characters
// get no dot.
std::string LabelName(const std::string& label) {
  if (label.size() <= 8) return label;
  std::string base = label.substr(0, 8);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  return base + "." + label.substr(8);
}

// Looks at one entry; true when it is returned.
Error Consider(FindState& s, const std::string& name, const Entry& e, FindData& out, bool& taken) {
  taken = false;
  // The listing already knows the kind, so unwanted directories are passed over without a stat.
  if (IsDir(e.kind) && !(s.mask & kAttrDirectory)) return kOk;
  struct stat st;
  uint8_t attr = 0;
  Error r = Guard(s.w.drive->info.letter, [&] { return StatEntry(s.w, e, st, attr); });
  if (r == kFileNotFound || r == kPathNotFound) return kOk;  // gone meanwhile
  if (r != kOk) return r;
  if (!MaskAllows(attr, s.mask)) return kOk;
  FillFromStat(out, attr, st, name);
  taken = true;
  return kOk;
}

// Returns kOk with one entry filled in, or an error. Each phase stores its successor before it can
// return, so the next call resumes after the entry just delivered, and a break from the switch
// goes round the loop into the next phase.
Error Advance(FindData& out) {
  FindState& s = *out.state;
  for (;;) {
    switch (s.phase) {
      case FindState::kLabel: {
        // A mask of exactly the volume bit asks for the label alone, so the files are never
        // searched. With further bits set the label comes first and the search goes on.
        s.phase = s.mask == kAttrVolume ? FindState::kDone : FindState::kDot;
        const DriveInfo& info = s.w.drive->info;
        if (s.isRoot && (s.mask & kAttrVolume) && info.hasLabel) {
          // The label is laid out as eleven blank-padded characters, the same form as the pattern,
          // so wildcards work on it too.
          Fcb fcb;
          fcb.fill(' ');
          for (size_t i = 0; i < info.label.size() && i < 11; ++i) fcb[i] = info.label[i];
          if (FcbMatches(s.pattern, fcb)) {
            struct stat st;
            // If the stat fails the label is still returned, with the date taken from a zero time.
            if (fstat(s.w.DirFd(), &st) != 0) st = {};
            FillFromStat(out, kAttrVolume, st, LabelName(info.label));
            out.size = 0;
            return kOk;
          }
        }
        break;
      }
      case FindState::kDot:
      case FindState::kDotDot: {
        bool dot = s.phase == FindState::kDot;
        s.phase = dot ? FindState::kDotDot : FindState::kEntries;
        // The root has no dot entries, and elsewhere they are directories, so the mask must ask
        // for them.
        if (s.isRoot || !(s.mask & kAttrDirectory)) break;
        if (s.exact || !FcbMatches(s.pattern, ToFcb(dot ? "." : ".."))) break;
        struct stat st;
        if (fstat(s.w.DirFd(), &st) != 0) break;
        std::optional<uint8_t> stored = ReadStoredAttributes(s.w.DirFd());
        FillFromStat(out, AttributesOf(st, stored), st, dot ? "." : "..");
        return kOk;
      }
      case FindState::kEntries: {
        if (s.exact) {
          s.phase = FindState::kDone;
          std::string name;
          if (const Entry* e = Lookup(*s.w.listing, s.exactName, &name)) {
            // Works on a copy, so the entry stays valid if the listing changes while Consider
            // runs.
            Entry copy = *e;
            bool taken = false;
            if (Error r = Consider(s, name, copy, out, taken)) return r;
            if (taken) return kOk;
          }
          break;
        }
        if (!s.started) {
          s.started = true;
          s.it = s.w.listing->byDos.begin();
          s.generation = s.w.listing->generation;
        } else {
          // Go on in the directory as it is now (it may have been read afresh).
          std::shared_ptr<Listing> now;
          if (GetListing(s.w.drive->info.letter, s.w.RootFd(), s.w.drive->canonRoot, s.w.Rel(), s.w.DirFd(), now) == kOk &&
              now != s.w.listing) {
            s.w.listing = std::move(now);
            // Makes the generations differ on purpose, so the next test sets the iterator anew.
            // The old one points into the map of the previous listing.
            s.generation = s.w.listing->generation - 1;
          }
          if (s.generation != s.w.listing->generation) {
            // Goes on with the first name sorting after the last one looked at, even if that one
            // is gone: after B.TXT comes C.TXT. Names added before that point are not returned.
            s.it = s.w.listing->byDos.upper_bound(s.last);
            s.generation = s.w.listing->generation;
          }
        }
        const auto& map = s.w.listing->byDos;
        while (s.it != map.end()) {
          const auto& [name, e] = *s.it;
          // Stepped on before the entry is examined, so a return from inside the loop leaves the
          // search at the following one.
          ++s.it;
          s.last = name;
          if (!FcbMatches(s.pattern, e.fcb)) continue;
          bool taken = false;
          if (Error r = Consider(s, name, e, out, taken)) return r;
          if (s.generation != s.w.listing->generation) {  // a critical-error retry may have changed things
            s.it = map.upper_bound(s.last);
            s.generation = s.w.listing->generation;
          }
          if (taken) return kOk;
        }
        s.phase = FindState::kDone;
        break;
      }
      case FindState::kDone:
        // The phase stays kDone, so a further call would end here again.
        s.w = Walk{};  // let go of the directory
        return kNoMoreFiles;
    }
  }
}

// A search pattern split into the directory it looks in and the name pattern.
struct SplitPattern {
  std::string dirPart;
  std::string_view name;
};

SplitPattern SplitSearch(std::string_view pattern) {
  const size_t cut = pattern.find_last_of("\\/");
  if (cut != std::string_view::npos) return {std::string(pattern.substr(0, cut + 1)), pattern.substr(cut + 1)};
  if (pattern.size() >= 2 && pattern[1] == ':') return {std::string(pattern.substr(0, 2)), pattern.substr(2)};
  return {".", pattern};
}

}  // namespace

std::optional<SearchScope> ScopeOfSearch(std::string_view pattern) {
  const SplitPattern split = SplitSearch(pattern);
  ParsedPath p;
  if (ParsePath(split.dirPart, p) != kOk) return std::nullopt;
  SearchScope scope;
  scope.directory = *FullPath(split.dirPart);
  scope.rootOfDrive = p.comps.empty();
  if (!scope.rootOfDrive) {
    // A directory reached through a link may be the root itself. Asked
    // without the critical-error handler: the search that follows asks.
    Walk w;
    // Equal device and inode numbers mean the same directory, whatever path led there. If the walk
    // fails the answer stays false.
    scope.rootOfDrive = WalkTo(p, p.comps.size(), false, w) == kOk && w.dir->st.st_dev == w.root->st.st_dev &&
                        w.dir->st.st_ino == w.root->st.st_ino;
  }
  const Fcb fcb = PatternFcb(split.name);
  // True only when every position of the expanded pattern is a question mark, so that no name can
  // fail to match.
  scope.everyName = std::all_of(fcb.begin(), fcb.end(), [](char c) { return c == '?'; });
  return scope;
}

Error FindFirst(std::string_view pattern, uint8_t attrMask, FindData& found) {
  found = FindData{};
  const SplitPattern split = SplitSearch(pattern);
  const std::string_view name = split.name;
  ParsedPath p;
  if (int r = ParsePath(split.dirPart, p)) return static_cast<Error>(r);
  auto s = std::make_shared<FindState>();
  // Walks all components, as the last one is a directory here too. It runs before the empty-name
  // test, so a missing directory is reported as such even when no name follows.
  if (Error r = Guard(p.drive, [&] { return WalkTo(p, p.comps.size(), false, s->w); })) return r;
  if (name.empty()) return kFileNotFound;
  s->isRoot = p.comps.empty();
  s->drive = p.drive;
  s->medium = MediumIndex(*s->w.drive);
  s->mask = attrMask;
  // The names . and .. are kept out of the exact lookup because the dot phases, not the listing,
  // deliver them.
  s->exact = !HasWildcards(name) && name != "." && name != "..";
  s->exactName = std::string(name);
  s->pattern = PatternFcb(name);
  // Must be set before Advance, which finds its state through found.
  found.state = s;
  Error r = Advance(found);
  // Nothing found at all is kFileNotFound on the first call; kNoMoreFiles is left to FindNext.
  if (r == kNoMoreFiles) {
    found.state.reset();
    return kFileNotFound;
  }
  if (r != kOk) found.state.reset();
  return r;
}

// Any result but kOk drops the state, so later calls on the same FindData return kNoMoreFiles at
// once.
Error FindNext(FindData& found) {
  if (!found.state) return kNoMoreFiles;
  // A search on a medium taken out has nothing more to find.
  const DriveState* d = FindDrive(found.state->drive);
  if (!d || MediumIndex(*d) != found.state->medium) {
    found.state.reset();
    return kNoMoreFiles;
  }
  Error r = Advance(found);
  if (r != kOk) found.state.reset();
  return r;
}

}  // namespace tvx::dos
