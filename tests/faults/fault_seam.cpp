/*
 * Counts the calls of HostWriteFault and, from a chosen count on, answers them with an errno
 * value, kills the process or blocks it. One shared setting holds both the plan and the count; it
 * is filled by Arm from within the process, or else from the environment on the first
 * HostWriteFault call. Arm must therefore come before that call to keep the environment out. Arm
 * and Disarm both zero the count, so WritesSeen has to be read before them.
 */
#include "faults/fault_seam.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fault_seam.h"

namespace tvx::test::faults {

namespace {

struct Setting {
  bool read = false;     // TARVENIX_FAULT has been looked at
  Kind kind = Kind::kNone;
  int nth = 0;
  int seen = 0;
  bool told = false;     // the line on standard error was written
};

Setting g_fault;

const char* Name(Kind k) {
  return k == Kind::kNoSpace ? "enospc" : k == Kind::kIoError ? "eio" : k == Kind::kWait ? "wait" : "kill";
}

void Tell() {
  if (g_fault.told) return;
  g_fault.told = true;
  const std::string line = "tarvenix-faults: write " + std::to_string(g_fault.nth) + ": " + Name(g_fault.kind) + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

[[noreturn]] void Malformed(const char* text) {
  const std::string line =
      std::string("tarvenix-faults: TARVENIX_FAULT=") + text + " is not write:N:enospc|eio|kill|wait\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  _exit(125);
}

void ReadSetting() {
  g_fault.read = true;
  const char* text = std::getenv("TARVENIX_FAULT");
  if (!text || !*text) return;
  const std::string s(text);
  // The search starts just past "write:", so in "write:3:eio" it finds the colon at 7, leaving "3"
  // and "eio"; a shorter text finds none and is refused.
  const size_t second = s.find(':', 6);
  if (s.compare(0, 6, "write:") != 0 || second == std::string::npos) Malformed(text);
  const std::string number = s.substr(6, second - 6), kind = s.substr(second + 1);
  // Nine digits at most keep atoi within int; signs and blanks are refused here, zero just below.
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) Malformed(text);
  g_fault.nth = std::atoi(number.c_str());
  if (g_fault.nth < 1) Malformed(text);
  if (kind == "enospc") g_fault.kind = Kind::kNoSpace;
  else if (kind == "eio") g_fault.kind = Kind::kIoError;
  else if (kind == "kill") g_fault.kind = Kind::kKill;
  else if (kind == "wait") g_fault.kind = Kind::kWait;
  else Malformed(text);
}

}  // namespace

void Arm(Kind kind, int nth) {
  g_fault = Setting{};
  g_fault.read = true;
  g_fault.told = true;   // the test asks WritesSeen
  g_fault.kind = kind;
  g_fault.nth = nth;
}

void Disarm() { Arm(Kind::kNone, 0); }

int WritesSeen() { return g_fault.seen; }

}  // namespace tvx::test::faults

namespace tvx::platform {

int HostWriteFault() {
  using namespace tvx::test::faults;
  if (!g_fault.read) ReadSetting();
  const int n = ++g_fault.seen;
  if (g_fault.kind == Kind::kNone || n < g_fault.nth) return 0;
  // Comes before the switch because kill and wait never return to report; write(2) leaves nothing
  // in a buffer for SIGKILL to lose.
  Tell();
  switch (g_fault.kind) {
    case Kind::kKill: kill(getpid(), SIGKILL); return 0;
    case Kind::kWait:
      // A caught signal's handler ends the program; nothing else goes on.
      for (;;) pause();
    case Kind::kNoSpace: return ENOSPC;
    case Kind::kIoError: return EIO;
    case Kind::kNone: break;
  }
  return 0;
}

}  // namespace tvx::platform
