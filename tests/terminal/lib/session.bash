# Shared set-up of the tmux tests. Source it with the test's name and the
# tmux target its program runs in:
#   . "$(dirname "$0")/lib/session.bash" NAME TARGET "$@"
# It checks that tmux and the binaries are there, sets a UTF-8 locale, makes
# a work directory and a private tmux server (both removed on exit), and
# defines tm (tmux on that server), pane (the target's screen), fail,
# until_true, wait_for TEXT, wait_gone TEXT, and screens and waits on a run's
# screen log.
set -u
test_name="$1"
pane_target="$2"
bin="$3"
pack="$bin/tarvenix-pack"
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
[ -x "$pack" ] || { echo "no tarvenix-pack in $bin"; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
work="$(mktemp -d)"
sock="tvx-$test_name-$$"
tm() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT

pane() { tm capture-pane -p -t "$pane_target" 2>/dev/null; }
fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  pane
  exit 1
}
# until_true [-s SECONDS] COMMAND…: runs the command every 50 ms until it
# succeeds (status 0) or SECONDS (30) have passed (status 1). Each wait gives
# up after about 30 s: generous, so that a loaded machine (the sanitizer
# build runs beside these tests) does not fail them.
until_true() {
  local ticks=600
  if [ "$1" = -s ]; then
    ticks=$(($2 * 20))
    shift 2
  fi
  for _ in $(seq 1 "$ticks"); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
shows() { pane | grep -qF -- "$1"; }
not_shown() { ! shows "$1"; }
wait_for() { until_true shows "$1"; }
wait_gone() { until_true not_shown "$1"; }

# A run with TARVENIX_SCREEN_LOG=LOG dumps a screen at every wait for a key,
# after dropping the keys typed ahead: a key sent once the dump is there is
# read, one sent sooner may be dropped. screens LOG: how many waits so far;
# waits LOG N: the run comes to wait for its N-th key.
screens() {
  local n
  n="$(grep -c '^=== screen ' "$1" 2>/dev/null)"
  echo "${n:-0}"
}
reached() { [ "$(screens "$1")" -ge "$2" ]; }
waits() { until_true reached "$1" "$2" || fail "the run did not wait for key $2"; }

# Comparing the pane with the headless run's screen log ($work/screens.log):
# row r (0-based) of dump n and of the pane, trailing blanks dropped.
dump_row() {
  awk -v n="$1" -v r="$2" '
    /^=== screen / { screen = $3; row = 0; next }
    screen == n && row == r { print; exit }
    screen == n { row++ }
  ' "$work/screens.log" | sed 's/ *$//'
}
pane_row() { pane | sed -n "$(($1 + 1))p" | sed 's/ *$//'; }
# compare N ROW…: the pane shows dump n's characters on those rows.
compare() {
  local n="$1" r
  shift
  for r in "$@"; do
    [ "$(pane_row "$r")" = "$(dump_row "$n" "$r")" ] ||
      fail "row $r differs from the headless screen $n: '$(pane_row "$r")' vs '$(dump_row "$n" "$r")'"
  done
}

# open_session WIDTH HEIGHT COMMAND: runs the command in a new session,
# which becomes the target of pane, wait_for and friends. Earlier sessions
# stay (killing the last one would stop the server under the next).
sessions=0
open_session() {
  sessions=$((sessions + 1))
  pane_target="s$sessions"
  tm new-session -d -s "$pane_target" -x "$1" -y "$2" "$3"
}

# The demo as scripts/demo runs it with the programs under test: $demo_build
# is a build folder (TARVENIX_BUILD_DIR) whose bin/ links to them, and
# $source_dir the source tree holding scripts/demo.
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
demo_build="$work/build"
make_demo_build() {
  local dir
  dir="$(cd "$bin" && pwd)"
  mkdir -p "$demo_build/bin"
  ln -s "$dir/tarvenix" "$dir/tarvenix-pack" "$demo_build/bin/"
}
