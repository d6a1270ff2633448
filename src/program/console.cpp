/*
 * Sends text to a capture string when one is set, else to stdout, and draws the progress bar
 * through that same path, each step overwriting the last with backspaces.
 */
#include "program/console.h"

#include <cstdio>

#include "platform/dos.h"

namespace tvx::program {

ConsoleState g_console;

void ResetConsole() { g_console = ConsoleState{}; }

void Print(std::string_view text) {
  if (g_console.capture) {
    g_console.capture->append(text);
    return;
  }
  if (g_console.hostText) {
    const std::string host = dos::HostText(text);
    std::fwrite(host.data(), 1, host.size(), stdout);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void FlushConsole() {
  if (!g_console.capture) std::fflush(stdout);
}

void ProgressStart() {
  if (!g_console.progressAllowed) return;
  g_console.progressShown = true;
  g_console.progressCells = 0;
  Print(std::string(21, ' '));
}

void ProgressShow(int cells) {
  if (!g_console.progressShown) return;
  if (cells < 0) cells = 0;
  if (cells > 20) cells = 20;
  g_console.progressCells = cells;
  // The cursor rests just behind the bar, so 20 backspaces reach its first cell; 5 cells write 5
  // solid ones and 15 spaces, which leaves the cursor there again.
  std::string bar(20, '\b');
  bar.append(size_t(cells), '\xFE');
  bar.append(size_t(20 - cells), ' ');
  Print(bar);
}

void ProgressClear() {
  if (!g_console.progressShown) return;
  g_console.progressShown = false;
  Print(std::string(20, '\b') + std::string(20, ' '));
}

}  // namespace tvx::program
