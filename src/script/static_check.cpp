/*
 * Judges compiled lines by running their registered checks and catching what these throw.
 * CheckScriptLines walks the line list and picks the check from one of two tables: by the line's
 * own command, or for a body line by the opener of its block. Checks have to be registered
 * beforehand, since a line without one passes.
 */
#include "script/static_check.h"

#include <array>

#include "script/run_state.h"
#include "script/script_state.h"

namespace tvx::script {

namespace {

struct StaticCheckState {
  int depth = 0;   // scopes in force
  std::array<Handler, cmd::AssignmentLine + 1> checks{};   // commands, system variables, assignments
  std::array<Handler, kKeywordCount> bodyChecks{};          // by block opener
};

StaticCheckState g_static;

// Makes the line current as the interpreter would reach it.
void Reach(ScriptLine& line) {
  CurrentLine = &line;
  CurrentLineNumber = line.lineNumber;
  SplitArguments(line);
}

// Runs a check on a line inside a scope.
std::optional<StaticFinding> RunCheck(Handler check, ScriptLine& line) {
  if (!check) return std::nullopt;
  // The scope opens before the line is made current, so the argument split already counts as
  // static checking. Its end restores the position-word flag but not the current line, which stays
  // on the line judged last.
  StaticCheckScope scope;
  Reach(line);
  try {
    check();
  } catch (const StaticFinding& found) {
    return found;
  } catch (const RunValueNeeded&) {
  }
  return std::nullopt;
}

void RunVisit(const LineVisit& visit, ScriptLine& line, CommandId opener) {
  if (!visit) return;
  StaticCheckScope scope;
  Reach(line);
  try {
    visit(line, opener);
  } catch (const StaticFinding&) {
  } catch (const RunValueNeeded&) {
  }
}

}  // namespace

StaticCheckScope::StaticCheckScope() : positionWords_(g_run.positionWordsAllowed) {
  // A counter rather than a flag, so that leaving an inner scope does not end the checking of an
  // outer one.
  ++g_static.depth;
  g_run.positionWordsAllowed = true;
}

StaticCheckScope::~StaticCheckScope() {
  --g_static.depth;
  g_run.positionWordsAllowed = positionWords_;
}

bool StaticChecking() { return g_static.depth > 0; }

void NeedRunValue() { throw RunValueNeeded{}; }

void SetArgumentCheck(CommandId id, Handler check) {
  // An id beyond the table is ignored here, and ArgumentCheck answers null for it.
  if (id < g_static.checks.size()) g_static.checks[id] = check;
}

Handler ArgumentCheck(CommandId id) { return id < g_static.checks.size() ? g_static.checks[id] : nullptr; }

void ClearArgumentChecks() {
  g_static.checks.fill(nullptr);
  g_static.bodyChecks.fill(nullptr);
}

void SetBodyLineCheck(CommandId opener, Handler check) {
  if (opener < kKeywordCount) g_static.bodyChecks[opener] = check;
}

std::optional<StaticFinding> CheckLineArguments(ScriptLine& line) { return RunCheck(ArgumentCheck(line.commandId), line); }

std::vector<StaticFinding> CheckScriptLines(const LineVisit& visit) {
  std::vector<StaticFinding> found;
  CommandId opener = cmd::NotCompiled;   // of the open block
  for (ScriptLine* line = g_script.lines.head; line; line = line->next) {
    if (!line->HasText()) continue;
    const CommandId id = line->commandId;
    std::optional<StaticFinding> finding;
    if (id == cmd::BlockBodyLine) {
      finding = RunCheck(opener < kKeywordCount ? g_static.bodyChecks[opener] : nullptr, *line);
      RunVisit(visit, *line, opener);
    } else {
      const char cls = KeywordBlockClass(id);
      // A capital class letter opens a block and a small one closes it; other lines leave the
      // opener as it is. The opener and closer lines themselves get their own command's check.
      if (cls >= 'A' && cls <= 'Z') opener = id;
      else if (cls >= 'a' && cls <= 'z') opener = cmd::NotCompiled;
      finding = CheckLineArguments(*line);
      RunVisit(visit, *line, cmd::NotCompiled);
    }
    if (finding) found.push_back(*finding);
    // Tested last, so the EndScript line itself is still checked and visited.
    if (id == cmd::EndScript) break;
  }
  return found;
}

}  // namespace tvx::script
