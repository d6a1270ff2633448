// Outside input of the display: key scripts and the bytes a terminal sends.
// Neither may crash, and decoded keys are never the code 0.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "base/exit.h"
#include "platform/key_decoder.h"
#include "platform/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const auto& k : tvx::display::ParseKeyScript(text, "fuzz"))
      if (k.code == 0 || k.count == 0) std::abort();
  } catch (const tvx::base::ConfigError&) {
  }
  tvx::display::KeyDecoder decoder;
  std::deque<uint16_t> keys;
  // Split the bytes in two reads, as a terminal might deliver them.
  size_t half = size / 2;
  decoder.Feed(data, half, keys);
  decoder.Feed(data + half, size - half, keys);
  decoder.Expire(keys);
  for (uint16_t k : keys)
    if (k == 0) std::abort();
  if (decoder.Pending()) std::abort();
  return 0;
}
