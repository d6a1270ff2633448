/*
 * Builds a list of text lines from the interpreter's state and lets the user scroll through it.
 * ShowTrace sets the global pop-up settings for its own window, hands the result of TraceLines to
 * ScrollView and puts the settings back when that returns. The variables are formatted once,
 * before the view opens, so the list shows the state at that moment.
 */
#include "ui/trace_view.h"

#include <cstdio>
#include <string>

#include "program/start_state.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/script_state.h"
#include "ui/scroll_view.h"
#include "ui/windows.h"

namespace tvx::ui {

namespace {

constexpr int kTraceLinesShown = 5;

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char line[128];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

// A drive letter for "%c": a blank while none is known.
int Letter(char c) { return c ? static_cast<unsigned char>(c) : ' '; }

std::string Header() {
  std::string header = " ScriptView ";
  // 12 + 30 + 34 = 76 characters, so a bordered window that OpenWindow sizes by this header is 76
  // + 4 = 80 cells wide, the full screen.
  header.append(30, '\xC4');
  header += " \x18 \x19 PgUp PgDn Home End Esc CtrlX ";
  return header;
}

}  // namespace

program::LineList TraceLines(uint32_t lineNumber, std::string_view lineText) {
  const script::RunState& run = script::g_run;
  const program::StartState& s = program::g_start;
  const script::VariableState& v = script::g_script.variables;
  const std::string text(lineText);
  program::LineList lines;
  lines.push_back(Format("%5i %-70.70s", int(lineNumber + 1), text.c_str()));
  lines.push_back(Format("P %-23.23s = %-12li", "[AdditionalSpaceRequired]", long(run.additionalSpaceRequired)));
  lines.push_back(Format("P %-23.23s = %c", "[BootDrive]", Letter(run.bootDrive)));
  lines.push_back(Format("P %-23.23s = %-49.49s", "[InstallationDirectory]", run.installationDirectory.c_str()));
  lines.push_back(Format("P %-23.23s = %-49.49s", "[InstallFromDirectory]", s.programDirectory.c_str()));
  lines.push_back(Format("P %-23.23s = %c", "[InstallFromDrive]", Letter(s.installFromDrive)));
  lines.push_back(Format("P %-23.23s = %-49.49s", "[WindowsDirectory]", run.windowsDirectory.c_str()));
  for (const auto& e : v.number) lines.push_back(Format("N %-12.12s = %-12li", e.name.c_str(), long(e.value)));
  for (const auto& e : v.directory)
    lines.push_back(Format("D %-12.12s = %-60.60s", e.name.c_str(), e.value.empty() ? " " : e.value.c_str()));
  for (const auto& e : v.text)
    lines.push_back(Format("S %-12.12s = %-60.60s", e.name.c_str(), e.value.empty() ? " " : e.value.c_str()));
  // The blank after TRUE gives both forms the same length.
  for (const auto& e : v.logical)
    lines.push_back(Format(e.value ? "L %-12.12s = TRUE " : "L %-12.12s = FALSE", e.name.c_str()));
  return lines;
}

void ShowTrace(std::string_view lineText) {
  if (!script::g_run.traceMode || lineText.empty()) return;
  ScreenSettings& set = g_settings;
  const BorderStyle border = set.popupBorder;
  const BoxChars boxChars = set.popupBoxChars;
  const bool shadows = set.shadows;
  set.popupBorder = kBorderDouble;
  set.popupBoxChars = kDoubleBoxChars;
  set.shadows = false;

  const program::LineList lines = TraceLines(script::CurrentLineNumber, lineText);
  g_windows.maxVisibleLines = kTraceLinesShown;
  g_windows.headerText = Header();
  ScrollView(1, 1, "NONE", lines, 80);

  set.popupBorder = border;
  set.popupBoxChars = boxChars;
  set.shadows = shadows;
  // A header left here would be measured by the next OpenWindow and could widen that window.
  g_windows.headerText.clear();
}

}  // namespace tvx::ui
