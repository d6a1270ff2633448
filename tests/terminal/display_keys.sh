#!/usr/bin/env bash
# The terminal display in a real terminal (tmux): code page 437 glyphs arrive
# as Unicode, keys arrive as the right key codes, unknown sequences are
# dropped whole, a small terminal is asked to grow, a child program gets the
# ordinary terminal, Escape ends the probe and the ordinary screen and modes
# come back; SIGTERM and SIGHUP restore the terminal too.
. "$(dirname "$0")/lib/session.bash" display-keys probe "$@"
probe="$bin/tarvenix-display-probe"
[ -x "$probe" ] || { echo "no probe at $probe"; exit 1; }
expect_key() {  # expect_key WHAT CODE KEYS...
  local what="$1" code="$2"
  shift 2
  tm send-keys -t probe "$@"
  wait_for "key $code" || fail "$what did not arrive as $code"
}

modes="stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(isig|icanon|echo|ixon)' | tr '\\n' ' '"
child="echo CHILD-SAYS-HELLO; stty -a | grep -q -- ' icanon' && echo CHILD-HAS-COOKED-MODE; sleep 0.5"
tm new-session -d -s probe -x 100 -y 30 \
  "env TERM=tmux-256color TARVENIX_DISPLAY=terminal '$probe' --child \"$child\"; echo PROBE-EXIT=\$?; echo MODES: \$($modes); sleep 60"
wait_for "keys read: 0" || fail "the probe did not start"

shown="$(pane)"
for glyphs in "╚ ╔ ╩ ╦ ╠ ═ ╬" "░ ▒ ▓ │ ┤" "╔══╦══╗ ┌─┬─┐" "☺ ☻ ♥ ♦" "α ß Γ π"; do
  grep -qF -- "$glyphs" <<<"$shown" || fail "glyphs '$glyphs' not shown as Unicode"
done

expect_key F1 0x3B00 F1
expect_key Up 0x4800 Up
expect_key PgDn 0x5100 NPage
expect_key Delete 0x5300 DC
expect_key Ctrl-X 0x0018 C-x
# Raw mode: Ctrl-C and Ctrl-Z are keys, not signals.
expect_key Ctrl-C 0x0003 C-c
expect_key Ctrl-Z 0x001A C-z
# Both forms of an arrow, a Linux-console F1; an unknown sequence reaches nothing.
tm send-keys -t probe -H 1b 5b 39 39 7e
expect_key "ESC O D" 0x4B00 -H 1b 4f 44
expect_key "ESC [ [ A" 0x3B00 -H 1b 5b 5b 41
wait_for "keys read: 9" || fail "an unknown sequence was not dropped whole"
expect_key "ESC [ C" 0x4D00 -H 1b 5b 43
expect_key "é" 0x0082 -l "é"

# A terminal below 80 x 25 shows the request to enlarge it, then the screen again.
tm resize-window -t probe -x 70 -y 20
wait_for "Please enlarge this terminal" || fail "no request to enlarge a small terminal"
tm resize-window -t probe -x 100 -y 30
wait_for "keys read: 11" || fail "the screen did not come back after the resize"

# A child program gets the ordinary screen and modes; the screen comes back.
tm send-keys -t probe F12
wait_for "CHILD-SAYS-HELLO" || fail "the child program did not get the ordinary screen"
wait_for "CHILD-HAS-COOKED-MODE" || fail "the child program did not get the ordinary terminal modes"
wait_for "child ended: 0" || fail "the screen did not come back after the child program"
pane | grep -qF "keys read: 12" || fail "the screen was not repainted after the child program"

tm send-keys -t probe Escape
wait_for "PROBE-EXIT=0" || fail "Escape did not end the probe"
wait_for "display probe: 13 keys read" || fail "the ordinary screen did not come back"
pane | grep -qF "keys read: 13" && fail "the alternate screen was not left"
wait_for "MODES: ixon isig icanon echo" || fail "the terminal modes were not restored"

# A fatal signal (SIGTERM, SIGHUP) restores the screen and modes on its way out.
for signalled in TERM:143 HUP:129; do
  sig="${signalled%%:*}" status="${signalled##*:}"
  tm new-session -d -s "sig$sig" -x 100 -y 30 \
    "env TERM=xterm TARVENIX_DISPLAY=terminal '$probe'; echo SIGNALLED-STATUS=\$?; echo MODES: \$($modes); sleep 60"
  pane_target="sig$sig"
  wait_for "keys read: 0"
  shell="$(tm display-message -p -t "$pane_target" '#{pane_pid}')"
  pid=""
  for stat in /proc/[0-9]*/stat; do  # the probe is the child of the pane's shell
    read -r p _ _ parent _ <"$stat" 2>/dev/null || continue
    [ "$parent" = "$shell" ] && pid="$p"
  done
  [ -n "$pid" ] || fail "no probe process under the pane's shell"
  kill "-$sig" "$pid"
  wait_for "MODES:"
  shown="$(pane)"
  grep -qF "SIGNALLED-STATUS=$status" <<<"$shown" || fail "the probe did not end by SIG$sig"
  grep -qF "keys read" <<<"$shown" && fail "SIG$sig left the alternate screen up"
  grep -qF "MODES: ixon isig icanon echo" <<<"$shown" || fail "SIG$sig left the terminal modes changed"
done
echo "ok"
