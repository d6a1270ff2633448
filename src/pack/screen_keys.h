// Which key of a headless run's key script was pressed after each screen of
// its screen log.
//
// Every key wait dumps a "key" screen and takes one press of the script. A
// wait that empties the keyboard buffer first drops the keys typed ahead
// (~) at the head of the script; a read after a poll takes such a key. The
// log does not say which happened, so both are followed, and the pairing
// chosen is the one that
//   1. gives every key screen a press, except that the last key screen of a
//      run may be where the keys ran out (the run's closing screen shows the
//      same picture and no press is left);
//   2. of those, leaves the fewest presses of the script unused;
//   3. of those, reads a typed-ahead key rather than dropping it at the
//      earliest screen where the two differ; except that when only keys
//      typed ahead are left at a run's last wait and the closing screen is
//      the same, they are taken as dropped there and the keys as run out.
// A log holding several runs (numbering starts again at 1) pairs each run
// with the script from its start.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/key_script.h"
#include "platform/screen_dump.h"

namespace tvx::pack {

// The presses of a key script, numbered from 0, without expanding KEY*N;
// the media it puts in are no presses.
class KeyPresses {
 public:
  explicit KeyPresses(std::vector<display::ScriptedKey> script);
  uint64_t size() const { return total_; }
  const display::ScriptedKey& At(uint64_t press) const;
  // The first press at or after `press` that is not typed ahead, or size().
  uint64_t AfterTypedAhead(uint64_t press) const;

 private:
  size_t EntryOf(uint64_t press) const;
  std::vector<display::ScriptedKey> keys_;
  std::vector<uint64_t> starts_;      // first press of each entry
  std::vector<size_t> nextPlain_;     // first entry at or after i not typed ahead
  uint64_t total_ = 0;
};

// What the log says about a screen, for the pairing.
struct LoggedWait {
  display::DumpKind kind = display::DumpKind::kKey;
  bool startsRun = false;      // numbered 1, or not after the screen before
  bool sameAsBefore = false;   // same cells and cursor as the screen before
};

struct PairedKey {
  enum class Kind : uint8_t {
    kNone,         // an exit screen
    kPressed,      // `press` was pressed after it
    kOutOfKeys,    // the run stopped here, out of keys
    kNoneLeft,     // the script has no press left for it (it does not fit the log)
  };
  Kind kind = Kind::kNone;
  uint64_t press = 0;
  // Typed-ahead presses dropped before this wait: [droppedFrom, droppedTo).
  uint64_t droppedFrom = 0, droppedTo = 0;
};

// One entry per screen. `fits` is false when some run waits for more keys
// than the script holds.
std::vector<PairedKey> PairKeys(const KeyPresses& presses, const std::vector<LoggedWait>& screens, bool& fits);

}  // namespace tvx::pack
