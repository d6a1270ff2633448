/*
 * Plays a key script through the next_ cursor and the pressed_ count, which its methods share: a
 * wait takes entries, a poll only looks, and a drop skips what was typed ahead.
 */
#include "platform/headless_backend.h"

#include "platform/dos.h"

namespace tvx::display {

Input HeadlessBackend::WaitKey(const Frame&, KeyPress& key) {
  // Media the script puts in before the key it presses next.
  while (next_ < keys_.size() && keys_[next_].mediaDrive) {
    dos::InsertMedium(keys_[next_].mediaDrive, keys_[next_].medium);
    ++next_;
  }
  if (next_ >= keys_.size()) return Input::kOutOfKeys;
  const ScriptedKey& k = keys_[next_];
  key = {k.code, k.typedAhead};
  // An entry with count 3 answers three waits; the third moves the cursor on.
  if (++pressed_ == k.count) {
    ++next_;
    pressed_ = 0;
  }
  return Input::kOpen;
}

Input HeadlessBackend::KeyWaiting(bool& waiting) {
  waiting = next_ < keys_.size() && keys_[next_].typedAhead;
  return Input::kOpen;
}

Input HeadlessBackend::DropTypeAhead(std::vector<uint16_t>*) {
  while (next_ < keys_.size() && keys_[next_].typedAhead) {
    ++next_;
    pressed_ = 0;
  }
  return Input::kOpen;
}

}  // namespace tvx::display
