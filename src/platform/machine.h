// The machine facts the DOS side asks about: DOS version, processor,
// display adapter, keyboard, memory, expanded memory, diskette drives, bus
// and network shell. On this host they are the defaults of a modern machine,
// overridden by TARVENIX_MACHINE ("dos=5.0;cpu=80286;video=EGA").
#pragma once

#include <cstdint>
#include <string_view>

namespace tvx::machine {

enum class Cpu : uint8_t { k808X, k8018X, k80286, k80386 };
enum class Video : uint8_t { CGA, EGA, MCGA, PGA, VGA, MDA, HGC, HGCPLUS, HERCULESINCOLOR };

struct MachineFacts {
  int dosMajor = 6;               // 0 ... 9
  int dosMinor = 22;              // as written: 6.22 gives 22, 3.3 gives 30
  Cpu cpu = Cpu::k80386;
  bool coprocessor = true;
  Video video = Video::VGA;
  bool colourDisplay = true;      // false for MDA and the Hercules cards
  bool enhancedKeyboard = true;
  uint32_t mainMemoryKb = 640;
  uint32_t freeRunBytes = 589824;
  uint32_t extendedMemoryKb = 65535;
  uint32_t cmosExtendedMemoryKb = 65535;
  uint32_t xmsFreeKb = 65535;
  uint32_t emsVersion = 0;        // major x 100 + minor digit x 10 (4.0 gives 400); 0: no manager
  uint32_t emsTotalPages = 0;
  int floppies = 0;               // 0 ... 4
  bool microChannel = false;
  bool netWare = false;
  bool ansi = true;

  // major x 100 + minor cut to tens (6.22 gives 620).
  uint32_t DosVersionNumber() const { return static_cast<uint32_t>(dosMajor * 100 + dosMinor / 10 * 10); }
};

// Parses a TARVENIX_MACHINE text over the defaults. Throws ConfigError naming
// a malformed entry or an unknown key.
MachineFacts ParseMachine(std::string_view text, int defaultFloppies);

// Reads TARVENIX_MACHINE; the floppy count defaults to the removable drives
// among A and B of the drive table (call after dos::InitDrives). Throws
// ConfigError. May be called again.
void InitMachine();

// The facts read by InitMachine (read then if it was not called).
const MachineFacts& Machine();

// Upper-case names: "80386", "VGA".
const char* CpuName(Cpu c);
const char* VideoName(Video v);

}  // namespace tvx::machine
