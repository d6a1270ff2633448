/*
 * Holds the one run state and hook set, and converts flag tables to bit sets and back.
 */
#include "script/run_state.h"

#include "script/run_hooks.h"

namespace tvx::script {

RunState g_run;
RunHooks g_runHooks;

void ResetRunState() { g_run = RunState{}; }

FlagBits PackFlags(const std::array<uint8_t, 256>& table) {
  FlagBits bits{};
  // Entry 10 becomes bit 2 of byte 1; any non-zero entry comes back as 1.
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i]) bits[i / 8] = uint8_t(bits[i / 8] | (1u << (i % 8)));
  return bits;
}

void UnpackFlags(const FlagBits& bits, std::array<uint8_t, 256>& table) {
  for (size_t i = 0; i < table.size(); ++i) table[i] = (bits[i / 8] >> (i % 8)) & 1u;
}

}  // namespace tvx::script
