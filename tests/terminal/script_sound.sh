#!/usr/bin/env bash
# In a real terminal (tmux): Beep rings the terminal bell only while SetSound
# is on; before any SetSound, and after SetSound off, it is silent. The run
# is in a background window, whose bell flag tmux raises when it rings.
. "$(dirname "$0")/lib/session.bash" script-sound idle:run "$@"

mkdir -p "$work/disk" "$work/c"
printf '[product]\nname = "Sound"\n[script]\nfile = "install.inf"\n' >"$work/product.toml"
# A session of its own keeps the server up between the runs.
tm new-session -d -s hold "sleep 120"
env="env TERM=tmux-256color TARVENIX_DISPLAY=terminal TARVENIX_DRIVES='C=$work/c'"

# bell_after LINES…: runs a script of these lines, then Beep and a key wait,
# and prints the run window's bell flag once the wait shows.
bell_after() {
  printf '%s\r\n' "$@" Beep PressAnyKey "SoLong Quietly" >"$work/install.inf"
  "$pack" build "$work/product.toml" -o "$work/disk/INSTALL" >/dev/null || fail "the program file was not built"
  tm kill-session -t idle 2>/dev/null
  tm new-session -d -s idle -x 80 -y 25 "sleep 60"
  tm new-window -d -t idle -n run "$env '$work/disk/INSTALL'; sleep 60"
  wait_for "Press a key to continue." || fail "the key wait did not show"
  tm list-windows -t idle -F '#{window_name} #{window_bell_flag}' | sed -n 's/^run //p'
}

[ "$(bell_after "SetSound on")" = 1 ] || fail "Beep with sound on did not ring"
[ "$(bell_after ";; no SetSound")" = 0 ] || fail "Beep before any SetSound rang"
[ "$(bell_after "SetSound ON" "SetSound off")" = 0 ] || fail "Beep after SetSound off rang"
echo "ok"
