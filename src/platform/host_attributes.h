// DOS attributes of host files outside the mapped drives, for the building
// tool, kept as the DOS file layer keeps them: the read-only bit is the owner
// write bit; hidden, system and archive live in the extended attribute
// user.DOSATTRIB as text such as "0x22".
#pragma once

#include <cstdint>
#include <string>

namespace tvx::platform {

// The file's DOS attributes: read-only from the owner write bit, the others
// from user.DOSATTRIB, or archive alone when the file has none.
uint8_t ReadHostDosAttributes(const std::string& hostPath);

// Gives the file hidden, system and archive (user.DOSATTRIB, where the file
// system keeps extended attributes) and then read-only (the write bits).
// Returns false when they could not be set.
bool WriteHostDosAttributes(const std::string& hostPath, uint8_t attributes);

}  // namespace tvx::platform
