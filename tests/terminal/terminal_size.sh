#!/usr/bin/env bash
# The terminal's size in tmux. At 80 x 24 the installer asks to enlarge the
# terminal and says how to leave: Ctrl-C or Ctrl-X leaves with exit status
# 255 and the terminal restored; enlarged, the installation goes on, and an
# Escape typed during the request reaches nothing (it would close the first
# pop-up). At 120 x 40 the 80 x 25 screen is centred, and re-centred when
# the terminal is resized.
. "$(dirname "$0")/lib/session.bash" terminal-size small "$@"

cat >"$work/install.inf" <<'EOF2'
SetTopLineTo "Size test"
PopUp "First pop-up"
PopUp "Second pop-up"
[TARVENIXExitCode] := 7
EndScript
EOF2
printf '[product]\nname = "Size"\n[script]\nfile = "install.inf"\n' >"$work/product.toml"
mkdir -p "$work/disk"
"$pack" build "$work/product.toml" -o "$work/disk/INSTALL" >/dev/null || fail "the program file was not built"
mkdir -p "$work/c"
modes="stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(isig|icanon|echo)' | tr '\\n' ' '"
run="env TERM=tmux-256color TARVENIX_DISPLAY=terminal TARVENIX_DRIVES='C=$work/c' '$work/disk/INSTALL'"
run+="; echo RUN-EXIT=\$?; echo MODES: \$($modes); sleep 60"

# Leaving the request: with Ctrl-C, then with Ctrl-X.
for key in C-c C-x; do
  open_session 80 24 "$run"
  wait_for "Please enlarge this terminal to at least 80 x 25" || fail "no request to enlarge at 80 x 24"
  pane | grep -qF "(it is now 80 x 24)." || fail "the request does not give the size"
  pane | grep -qF "Ctrl-C or Ctrl-X to leave" || fail "the request does not say how to leave"
  tm send-keys -t "$pane_target" q Escape Enter
  sleep 0.3
  pane | grep -qF "RUN-EXIT" && fail "a key other than Ctrl-C or Ctrl-X left the request"
  tm send-keys -t "$pane_target" "$key"
  wait_for "RUN-EXIT=255" || fail "$key did not leave with 255"
  wait_for "MODES: isig icanon echo" || fail "$key left the terminal modes changed"
  pane | grep -qF "Please enlarge" && fail "$key left the request on the screen"
  pane | grep -qF "left at the request to enlarge" || fail "$key left without saying why"
done

# The resize path: keys typed during the request reach nothing.
open_session 80 24 "$run"
wait_for "Please enlarge this terminal" || fail "no request to enlarge"
tm send-keys -t "$pane_target" Escape
sleep 0.3
tm send-keys -t "$pane_target" Enter
sleep 0.3
tm resize-window -t "$pane_target" -x 80 -y 25
wait_for "First pop-up" || fail "the installation did not go on after the resize"
sleep 0.5
pane | grep -qF "First pop-up" || fail "a key typed during the request closed the first pop-up"
tm send-keys -t "$pane_target" Enter
wait_for "Second pop-up" || fail "Enter after the resize did not reach the pop-up"
tm send-keys -t "$pane_target" Enter
wait_for "RUN-EXIT=7" || fail "the installation did not end with its exit code"

# Centred at 120 x 40: row r of the screen is pane row 7 + r, from column 20.
TARVENIX_DISPLAY=headless TARVENIX_KEYS="Enter Enter" TARVENIX_DRIVES="C=$work/c" \
  TARVENIX_SCREEN_LOG="$work/screens.log" "$work/disk/INSTALL" >/dev/null 2>&1
tm new-session -d -s big -x 120 -y 40 "$run"
big() { tm capture-pane -p -t big; }
big_shows() { big | grep -qF -- "$1"; }
until_true big_shows "First pop-up"
at_offset() {  # at_offset TOP LEFT: the dump's rows stand at that offset ($differs says where not)
  local r shown want
  for r in 0 1 10 11 12 13 14 24; do
    shown="$(big | sed -n "$(($1 + r + 1))p" | sed 's/ *$//')"
    want="$(dump_row 1 "$r")"
    [ -n "$want" ] && want="$(printf '%*s' "$2" '')$want"
    [ "$shown" = "$want" ] || { differs="row $r is not the dump's row at column $2: '$shown' vs '$want'"; return 1; }
  done
}
centred() {  # centred TOP LEFT: the dump's rows come to stand at that offset
  until_true at_offset "$1" "$2" || fail "$differs"
}
centred 7 20
big | sed -n 1,7p | grep -q '[^ ]' && fail "the rows above the centred screen are not blank"
tm resize-window -t big -x 100 -y 31
centred 3 10
tm send-keys -t big Enter
until_true big_shows "Second pop-up" || fail "the centred screen did not go on"
echo "ok"
