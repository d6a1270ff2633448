// The inquiry operations: what the conditions, the value names, the drive
// and directory choice and the media checks ask about the machine at the
// moment they ask. Every answer comes from the platform (TARVENIX_MACHINE,
// TARVENIX_DRIVES, the environment); none raises a script error, and a
// service the machine lacks gives its neutral answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace tvx::system {

// major x 100 + minor cut to tens (3.31 gives 330).
uint32_t InquireDosVersion();
// 400 for version 4.0; 0 without an expanded-memory manager.
uint32_t InquireEmsVersion();
uint32_t InquireEmsTotalPages();
// KB; 65535 under a DOS major version of 10 or more.
uint32_t InquireExtendedMemory();
uint32_t InquireCmosExtendedMemory();
// KB in the largest free XMS block; 0 without a driver or under major 10+.
uint32_t InquireXmsFree();
uint32_t InquireFreeEnvironmentBytes();
// The text behind the first environment entry that begins with `prefix`
// (which holds the "="), at most 255 characters; empty when there is none.
std::string LookupEnvironment(std::string_view prefix);
uint32_t InquireFreeRunMemory();   // bytes
uint32_t InquireMainMemory();      // KB, at most 640

// Bytes; 0 for an invalid drive. The critical-error prompt is in force.
uint32_t InquireFreeSpace(char drive);
uint32_t InquireTotalSpace(char drive);

// The label read from the disk (empty when it has none); false, with an
// empty label, when the disk cannot be read. Asks no critical-error question.
bool ReadVolumeLabel(char drive, std::string& label);
bool TestDriveBernoulli(char drive);
bool TestDriveRam(char drive);
// True unless searching the drive's root raises a critical error; the
// critical-error prompt is off meanwhile.
bool TestDriveReady(char drive);

bool TestMicroChannel();
bool TestNetwork();        // a remote drive in the drive table
bool TestNetWareShell();
char CurrentDriveLetter();

// Directory search: 0 on success, else the DOS error.
int SearchFirst(std::string_view pattern, uint8_t attributeMask, dos::FindData& entry);
int SearchNext(dos::FindData& entry);

}  // namespace tvx::system
