#include "pack/screen_keys.h"

#include <algorithm>
#include <utility>

namespace tvx::pack {

KeyPresses::KeyPresses(std::vector<display::ScriptedKey> script) : keys_(std::move(script)) {
  // A medium put in (Media:A=2) is pressed at no wait.
  std::erase_if(keys_, [](const display::ScriptedKey& k) { return k.mediaDrive != 0; });
  starts_.reserve(keys_.size());
  for (const display::ScriptedKey& k : keys_) {
    starts_.push_back(total_);
    total_ += k.count;
  }
  nextPlain_.assign(keys_.size() + 1, keys_.size());
  for (size_t i = keys_.size(); i-- > 0;) nextPlain_[i] = keys_[i].typedAhead ? nextPlain_[i + 1] : i;
}

size_t KeyPresses::EntryOf(uint64_t press) const {
  return size_t(std::upper_bound(starts_.begin(), starts_.end(), press) - starts_.begin()) - 1;
}

const display::ScriptedKey& KeyPresses::At(uint64_t press) const { return keys_[EntryOf(press)]; }

uint64_t KeyPresses::AfterTypedAhead(uint64_t press) const {
  const size_t e = EntryOf(press);
  if (!keys_[e].typedAhead) return press;
  const size_t plain = nextPlain_[e];
  return plain == keys_.size() ? total_ : starts_[plain];
}

namespace {

using Kind = PairedKey::Kind;

// Ways of pairing followed at once; beyond this many, those that have used
// the fewest presses are given up.
constexpr size_t kMostWays = 32;

struct Way {
  uint64_t next;    // the press the next wait takes
  int32_t parent;   // the way at the wait before, or -1
  PairedKey key;    // what this wait took
};

class RunPairing {
 public:
  RunPairing(const KeyPresses& presses, const std::vector<LoggedWait>& screens, std::vector<PairedKey>& out)
      : p_(presses), screens_(screens), out_(out) {}

  // Screens [first, end) are one run. False when the script runs out early.
  bool Pair(size_t first, size_t end) {
    std::vector<size_t> waits;
    for (size_t i = first; i < end; ++i)
      if (screens_[i].kind == display::DumpKind::kKey) waits.push_back(i);
    if (waits.empty()) return true;
    // The last wait may be where the keys ran out when the run's closing
    // screen shows the same, or the log ends before one.
    const size_t last = waits.back();
    lastMayRunOut_ = last + 1 == end || (screens_[last + 1].kind == display::DumpKind::kExit &&
                                         screens_[last + 1].sameAsBefore);
    ways_.clear();
    std::vector<int32_t> current = {-1};
    for (size_t w = 0; w < waits.size(); ++w) {
      current = Step(current, waits.size() - w - 1);
      if (current.empty()) return Greedy(waits);
    }
    // The most presses used; the first such way is the preferred one.
    int32_t best = current.front();
    for (int32_t id : current)
      if (ways_[size_t(id)].next > ways_[size_t(best)].next) best = id;
    for (size_t w = waits.size(); w-- > 0; best = ways_[size_t(best)].parent) out_[waits[w]] = ways_[size_t(best)].key;
    return true;
  }

 private:
  uint64_t Next(int32_t id) const { return id < 0 ? 0 : ways_[size_t(id)].next; }

  void Add(std::vector<int32_t>& to, int32_t parent, uint64_t next, PairedKey key) {
    ways_.push_back({next, parent, key});
    to.push_back(int32_t(ways_.size() - 1));
  }

  // The ways after one more wait, in order of preference; `waitsLeft`
  // follow it.
  std::vector<int32_t> Step(const std::vector<int32_t>& current, size_t waitsLeft) {
    const bool lastWait = waitsLeft == 0;
    std::vector<int32_t> next;
    for (int32_t id : current) {
      const uint64_t at = Next(id);
      if (at < p_.size()) {
        const uint64_t plain = p_.AfterTypedAhead(at);
        // Only keys typed ahead left at the last wait: a wait that empties
        // the buffer drops them and runs out, which a closing screen like
        // this one shows more often than a read of one of them.
        const bool runOut = plain == p_.size() && lastWait && lastMayRunOut_;
        if (runOut) Add(next, id, plain, {Kind::kOutOfKeys, 0, at, plain});
        Add(next, id, at + 1, {Kind::kPressed, at, at, at});
        if (plain != at && plain < p_.size()) Add(next, id, plain + 1, {Kind::kPressed, plain, at, plain});
      } else if (lastWait && lastMayRunOut_) {
        Add(next, id, at, {Kind::kOutOfKeys, 0, at, at});
      }
    }
    return Prune(next, waitsLeft);
  }

  // One way for each press reached (the preferred one), at most kMostWays,
  // leaving out those with fewer presses left than the waits to come.
  std::vector<int32_t> Prune(const std::vector<int32_t>& ways, size_t waitsLeft) const {
    const uint64_t needed = waitsLeft - (waitsLeft && lastMayRunOut_ ? 1 : 0);
    std::vector<std::pair<uint64_t, size_t>> order;   // (next press, rank)
    for (size_t i = 0; i < ways.size(); ++i) {
      const uint64_t next = ways_[size_t(ways[i])].next;
      if (p_.size() - next >= needed) order.emplace_back(next, i);
    }
    std::sort(order.begin(), order.end());
    std::vector<size_t> kept;
    for (size_t i = 0; i < order.size(); ++i)
      if (i == 0 || order[i].first != order[i - 1].first) kept.push_back(order[i].second);
    // `kept` runs by press reached: the last kMostWays used the most.
    if (kept.size() > kMostWays) kept.erase(kept.begin(), kept.end() - kMostWays);
    std::sort(kept.begin(), kept.end());
    std::vector<int32_t> out;
    for (size_t rank : kept) out.push_back(ways[rank]);
    return out;
  }

  // No pairing fits: each wait takes the next press while there is one.
  bool Greedy(const std::vector<size_t>& waits) {
    uint64_t at = 0;
    for (size_t w = 0; w < waits.size(); ++w) {
      PairedKey& k = out_[waits[w]];
      if (at < p_.size()) k = {Kind::kPressed, at, at, at}, ++at;
      else if (w + 1 == waits.size() && lastMayRunOut_) k = {Kind::kOutOfKeys, 0, at, at};
      else k = {Kind::kNoneLeft, 0, at, at};
    }
    return false;
  }

  const KeyPresses& p_;
  const std::vector<LoggedWait>& screens_;
  std::vector<PairedKey>& out_;
  std::vector<Way> ways_;
  bool lastMayRunOut_ = false;
};

}  // namespace

std::vector<PairedKey> PairKeys(const KeyPresses& presses, const std::vector<LoggedWait>& screens, bool& fits) {
  std::vector<PairedKey> out(screens.size());
  fits = true;
  RunPairing pairing(presses, screens, out);
  for (size_t first = 0; first < screens.size();) {
    size_t end = first + 1;
    while (end < screens.size() && !screens[end].startsRun) ++end;
    if (!pairing.Pair(first, end)) fits = false;
    first = end;
  }
  return out;
}

}  // namespace tvx::pack
