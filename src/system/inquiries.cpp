#include "system/inquiries.h"

#include "platform/environment.h"
#include "platform/machine.h"
#include "program/machine_profile.h"
#include "script/static_check.h"
#include "ui/critical_error.h"

namespace tvx::system {

using program::g_machine;

namespace {

constexpr int kOs2Major = 10;
constexpr uint32_t kNoFigure = 65535;
constexpr uint32_t kMostMainMemory = 640;
constexpr uint8_t kReadyProbeMask = 0x37;

bool UnderOs2() { return machine::Machine().dosMajor >= kOs2Major; }

}  // namespace

uint32_t InquireDosVersion() {
  const machine::MachineFacts& m = machine::Machine();
  // Integer division drops the units of the minor number: 6 and 22 give 600 + 20 = 620.
  return uint32_t(m.dosMajor) * 100 + uint32_t(m.dosMinor) / 10 * 10;
}

uint32_t InquireEmsVersion() { return machine::Machine().emsVersion; }

uint32_t InquireEmsTotalPages() {
  const machine::MachineFacts& m = machine::Machine();
  return m.emsVersion ? m.emsTotalPages : 0;
}

uint32_t InquireExtendedMemory() { return UnderOs2() ? kNoFigure : machine::Machine().extendedMemoryKb; }

uint32_t InquireCmosExtendedMemory() {
  return UnderOs2() ? kNoFigure : machine::Machine().cmosExtendedMemoryKb;
}

uint32_t InquireXmsFree() { return UnderOs2() ? 0 : machine::Machine().xmsFreeKb; }

uint32_t InquireFreeEnvironmentBytes() { return env::FreeEnvironmentBytes(); }

std::string LookupEnvironment(std::string_view prefix) { return env::LookupPrefix(prefix); }

uint32_t InquireFreeRunMemory() { return machine::Machine().freeRunBytes; }

uint32_t InquireMainMemory() {
  const uint32_t kb = machine::Machine().mainMemoryKb;
  return kb > kMostMainMemory ? kMostMainMemory : kb;
}

uint32_t InquireFreeSpace(char drive) {
  script::NeedsTheRun();
  return dos::FreeSpace(drive);
}

uint32_t InquireTotalSpace(char drive) {
  script::NeedsTheRun();
  return dos::TotalSpace(drive);
}

bool ReadVolumeLabel(char drive, std::string& label) {
  script::NeedsTheRun();
  label.clear();
  if (dos::ProbeDisk(drive) != dos::kOk) return false;
  const dos::DriveInfo* d = dos::Drive(drive);
  if (d && d->hasLabel) label = d->label.substr(0, 11);
  return true;
}

bool TestDriveBernoulli(char drive) {
  script::NeedsTheRun();
  const dos::DriveInfo* d = dos::Drive(drive);
  return d && d->bernoulli && dos::ProbeDisk(drive) == dos::kOk;
}

bool TestDriveRam(char drive) {
  script::NeedsTheRun();
  const dos::DriveInfo* d = dos::Drive(drive);
  return d && d->ram && dos::ProbeDisk(drive) == dos::kOk;
}

bool TestDriveReady(char drive) {
  script::NeedsTheRun();
  ui::CriticalErrorState& c = ui::g_criticalError;
  const bool promptOff = !UnderOs2();
  if (promptOff) ui::SetCriticalErrorPrompt(false);
  const bool seenBefore = c.seen;
  c.seen = false;
  std::string pattern = "_:\\*.*";
  pattern[0] = drive;
  dos::FindData found;
  dos::FindFirst(pattern, kReadyProbeMask, found);
  const bool ready = !c.seen;
  // The flag is cleared once looked at; an earlier record stays.
  c.seen = ready && seenBefore;
  if (promptOff) ui::SetCriticalErrorPrompt(true);
  return ready;
}

bool TestMicroChannel() { return machine::Machine().microChannel; }

// SetForcedDriveEntry recounts the table, so making the only remote drive local turns this false.
bool TestNetwork() { return g_machine.drives.remoteCount > 0; }

bool TestNetWareShell() { return machine::Machine().netWare; }

char CurrentDriveLetter() {
  script::NeedsTheRun();
  return dos::CurrentDrive();
}

int SearchFirst(std::string_view pattern, uint8_t attributeMask, dos::FindData& entry) {
  script::NeedsTheRun();
  return dos::FindFirst(pattern, attributeMask, entry);
}

int SearchNext(dos::FindData& entry) {
  script::NeedsTheRun();
  return dos::FindNext(entry);
}

}  // namespace tvx::system
