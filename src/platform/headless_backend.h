// The headless display: nothing is drawn; the keys come from a key script.
//
// Keys without ~ are pressed when the program waits for one: polls never see
// them and emptying the buffer never drops them. Keys with ~ were typed
// ahead: a poll sees only them, emptying the buffer drops them, a read takes
// them. A wait with no key left is kOutOfKeys. Media:A=2 entries put their
// medium in when the program next waits, before the key that follows.
#pragma once

#include <vector>

#include "platform/display_backend.h"
#include "platform/key_script.h"

namespace tvx::display {

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(std::vector<ScriptedKey> keys = {}) : keys_(std::move(keys)) {}

  void Take() override {}
  void GiveBack(bool) override {}
  ScreenSize Size() const override { return {}; }
  void Show(const Frame&) override {}
  Input WaitKey(const Frame& frame, KeyPress& key) override;
  Input KeyWaiting(bool& waiting) override;
  Input DropTypeAhead(std::vector<uint16_t>* dropped) override;

 private:
  std::vector<ScriptedKey> keys_;
  size_t next_ = 0;       // entry of the next key
  uint32_t pressed_ = 0;  // presses of that entry already made
};

}  // namespace tvx::display
