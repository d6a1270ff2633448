/*
 * Looks for the driver names of a script block in the DEVICE lines of CONFIG.SYS and asks the user
 * before going on when one is found. The command collects its body lines, settles the boot drive
 * if that is still pending and reads the file into memory. Only then are the names expanded into a
 * table, marked against the text and laid out for the question. A name keeps its table position in
 * the display, so names that were not found leave gaps.
 */
#include "sysfiles/device_rejection.h"

#include <algorithm>

#include "base/text_util.h"
#include "platform/dos.h"
#include "platform/journal.h"
#include "program/messages.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "sysfiles/line_buffer.h"
#include "ui/boxes.h"

namespace tvx::sysfiles {

namespace {

constexpr int kMsgTooManyLines = 34;
constexpr int kMsgDevicesActive = 119;
constexpr uint32_t kLargestConfig = 65535;
constexpr size_t kConfigLineCharacters = 255;
constexpr size_t kDisplayLines = 10;
constexpr size_t kDisplayIndent = 5;
constexpr size_t kSecondColumnGap = 17;
constexpr size_t kSecondColumn = 23;

bool IsDeviceLine(std::string_view folded) { return folded.starts_with("DEVICE=") || folded.starts_with("DEVICE ="); }

// The whole of CONFIG.SYS on the system-file drive: false when it cannot
// be opened; `tooLong` when it holds 65536 bytes or more.
bool ReadConfigSys(std::string& text, bool& tooLong) {
  const std::string path = std::string(1, g_sysFiles.systemFileDrive) + ":\\CONFIG.SYS";
  int handle = -1;
  if (dos::Open(path, dos::Access::Read, handle) != dos::kOk) return false;
  uint32_t size = 0;
  tooLong = dos::FileSize(handle, size) == dos::kOk && size > kLargestConfig;
  text.clear();
  if (!tooLong) {
    text.resize(size);
    uint32_t have = 0;
    while (have < size) {
      uint32_t got = 0;
      // A read may deliver less than was asked for; an error or a read of zero bytes ends the
      // loop, and the text is cut to what arrived.
      if (dos::Read(handle, text.data() + have, size - have, got) != dos::kOk || got == 0) break;
      have += got;
    }
    text.resize(have);
  }
  dos::Close(handle);
  return true;
}

// The table of names from the body lines between the opener and its
// closer: each expanded and blank-folded; empty ones are passed over.
std::vector<DeviceName> NameTable(const std::vector<script::ScriptLine*>& body) {
  std::vector<DeviceName> names;
  const uint32_t openerLine = script::CurrentLineNumber;
  for (script::ScriptLine* line : body) {
    if (names.size() == kMostDeviceNames) break;
    script::CurrentLineNumber = line->lineNumber;   // an expansion error names the body line
    const std::string name = base::FoldWhite(script::ExpandText(line->Text()));
    if (name.empty()) continue;
    names.push_back({base::AsciiUpperText(std::string_view(name).substr(0, kDeviceNameLength)), false});
  }
  script::CurrentLineNumber = openerLine;
  return names;
}

}  // namespace

void MarkActiveDevices(std::string_view configText, std::vector<DeviceName>& names) {
  size_t start = 0;
  while (start < configText.size()) {
    size_t end = configText.find('\r', start);
    if (end == std::string_view::npos) end = configText.size();
    // The cut to 255 comes before the folding, so blanks count towards it. In a CR LF pair the
    // line feed opens the next piece, and the DEVICE test at the very start depends on the folding
    // to drop it.
    const std::string folded =
        base::AsciiUpperText(base::FoldWhite(configText.substr(start, std::min(end - start, kConfigLineCharacters))));
    start = end + 1;
    if (!IsDeviceLine(folded)) continue;
    for (DeviceName& d : names)
      if (folded.find(d.name) != std::string::npos) d.found = true;
  }
}

std::vector<std::string> DeviceDisplayLines(const std::vector<DeviceName>& names) {
  std::vector<std::string> lines(kDisplayLines, std::string(kDisplayIndent, ' '));
  for (size_t p = 0; p < names.size(); ++p) {
    if (!names[p].found) continue;
    if (p < kDisplayLines) {
      lines[p] += names[p].name;
    } else {
      std::string& line = lines[p - kDisplayLines];
      line.append(kSecondColumnGap, ' ');
      line.resize(std::min(line.size(), kSecondColumn));
      line += names[p].name;
    }
  }
  return lines;
}

void RejectActiveDevices() {
  std::vector<script::ScriptLine*> body;
  for (script::ScriptLine* l = script::CurrentLine->next; l && l->commandId != script::cmd::EndRejectActiveDevices;
       l = l->next)
    body.push_back(l);   // a blank body line counts; it is passed over as a name
  if (body.empty()) return;

  // The path of CONFIG.SYS is built from systemFileDrive, which is zero until the drive is
  // settled.
  if (g_sysFiles.bootDrivePending) SettleBootDrive();
  std::string config;
  bool tooLong = false;
  if (!ReadConfigSys(config, tooLong)) return;
  if (tooLong) {
    script::ScriptProblemHere(program::FormatMessage(kMsgTooManyLines));
    return;
  }

  std::vector<DeviceName> names = NameTable(body);
  MarkActiveDevices(config, names);
  if (std::any_of(names.begin(), names.end(), [](const DeviceName& d) { return d.found; })) {
    program::LineList lines = program::MessageLines(kMsgDevicesActive);
    const std::vector<std::string> display = DeviceDisplayLines(names);
    const size_t last = std::min(names.size(), kDisplayLines - 1);
    lines.insert(lines.end(), display.begin(), display.begin() + long(last) + 1);
    if (!ui::YesNoBox(-1, -1, "NONE", lines)) {
      journal::SetEnd(journal::EndHow::kQuit);
      script::NormalEnd(false);
    }
  }
  script::SkipToCloser(script::cmd::EndRejectActiveDevices);
}

void RegisterDeviceRejectionCommands() { script::SetHandler(script::cmd::RejectActiveDevices, &RejectActiveDevices); }

}  // namespace tvx::sysfiles
