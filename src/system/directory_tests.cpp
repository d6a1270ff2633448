/*
 * Answers whether a directory path is well formed, exists or could be made, and creates paths. Two
 * tests work by doing: DirectoryExists changes into the directory and back, and DirectoryAllowable
 * makes the first missing directory and removes it again. They therefore alter the current drive,
 * directory or disk for a moment and have to put it back. IsDriveRoot and PathSyntaxValid look at
 * the text alone.
 */
#include "system/directory_tests.h"

#include <string>

#include "base/text_util.h"
#include "platform/dos.h"
#include "program/machine_profile.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/static_check.h"

namespace tvx::system {

namespace {

constexpr size_t kMostPathLength = 65;
constexpr std::string_view kForbidden = "*+=[]\":;?/,<>| ";

bool ComponentValid(std::string_view c) {
  // Needs a non-empty component, since the first character is read. "A.HTML" fails further down
  // because dot and extension take 5 characters, more than 4.
  if (c.size() > 12 || c.front() == '.') return false;
  if (c.find_first_of(kForbidden) != std::string_view::npos) return false;
  const size_t dot = c.find('.');
  if (dot == std::string_view::npos) return c.size() <= 8;
  if (c.find('.', dot + 1) != std::string_view::npos) return false;
  return dot <= 8 && c.size() - dot <= 4;
}

bool EntryExists(const std::string& path) {
  uint8_t attr = 0;
  return dos::GetAttributes(path, attr) == dos::kOk;
}

// Makes the directory and removes it again; true when it could be made.
bool CouldCreate(const std::string& path) {
  // Making a directory that is already there fails, so the one removed below is the one just made.
  if (dos::MakeDirectory(path) != dos::kOk) return false;
  dos::RemoveDirectory(path);
  return true;
}

}  // namespace

bool IsDriveRoot(std::string_view path) {
  return path.size() == 3 && base::IsAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

bool PathSyntaxValid(std::string_view path) {
  if (IsDriveRoot(path)) return true;
  if (path.size() <= 3 || !base::IsAsciiLetter(path[0]) || path[1] != ':' || path[2] != '\\') return false;
  std::string_view rest = path.substr(3);
  while (!rest.empty()) {
    const size_t slash = rest.find('\\');
    const std::string_view component = rest.substr(0, slash);
    if (component.empty() || !ComponentValid(component)) return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

bool DirectoryExists(std::string_view path) {
  script::NeedsTheRun();
  const char before = dos::CurrentDrive();
  std::string rest(path);
  if (rest.size() >= 2 && base::IsAsciiLetter(rest[0]) && rest[1] == ':') {
    const char drive = base::AsciiUpper(rest[0]);
    const program::DriveEntry* e = program::g_machine.drives.Of(drive);
    if (!e || e->kind == program::kAbsent) return false;
    dos::SetCurrentDrive(drive);
    // The change of drive is confirmed by reading the current drive back.
    if (dos::CurrentDrive() != drive) {
      dos::SetCurrentDrive(before);
      return false;
    }
    rest.erase(0, 2);
  }
  std::string saved;
  if (dos::GetCurrentDirectory(0, saved) != dos::kOk) {
    dos::SetCurrentDrive(before);
    script::ScriptErrorHere(160);
  }
  const bool changed = dos::ChangeDirectory(rest) == dos::kOk;
  // The saved directory belongs to the tested drive, so it is put back while that drive is still
  // current, and the old drive after it.
  dos::ChangeDirectory(saved);
  dos::SetCurrentDrive(before);
  return changed;
}

bool DirectoryAllowable(std::string_view path) {
  if (!IsDriveRoot(path) && !PathSyntaxValid(path)) return false;
  if (path.empty() || path.size() > kMostPathLength) return false;
  script::NeedsTheRun();
  std::string full(path);
  if (full.back() == '\\') full.pop_back();
  if (EntryExists(full)) return true;
  // Starting at 3 skips the root's backslash. For "C:\A\B\C" with only "C:\A" present, "C:\A\B" is
  // tried, and its success answers for the whole path.
  for (size_t at = full.find('\\', 3); at != std::string::npos; at = full.find('\\', at + 1)) {
    const std::string prefix = full.substr(0, at);
    if (!EntryExists(prefix) && CouldCreate(prefix)) return true;
  }
  return CouldCreate(full);
}

dos::Error CreatePath(std::string_view path) {
  std::string full = script::ExpandText(path);
  // A drive ("C:") or its root ("C:\") is there already.
  if (full.size() >= 2 && (full.substr(1) == ":" || full.substr(1) == ":\\")) return dos::kOk;
  if (full.empty() || full.size() > kMostPathLength) script::ScriptErrorHere(47);
  script::NeedsTheRun();
  if (full.back() == '\\') full.pop_back();
  // The folders on the way are resolved once for all the steps.
  dos::FolderScope scope;
  // Checked first because making an existing path fails, and that failure would be returned.
  if (full.empty() || EntryExists(full)) return dos::kOk;
  // Each directory on the way, then the path itself; a step that fails
  // (it exists, or cannot be made) does not stop the walk.
  for (size_t at = full.find('\\'); at != std::string::npos; at = full.find('\\', at + 1)) {
    const std::string prefix = full.substr(0, at);
    // "\A" and "C:\A" give "" and "C:" as first prefix, which name no directory to make.
    if (prefix.empty() || (prefix.size() == 2 && prefix[1] == ':')) continue;
    dos::MakeDirectory(prefix);
  }
  return dos::MakeDirectory(full);
}

}  // namespace tvx::system
