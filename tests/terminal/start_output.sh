#!/usr/bin/env bash
# What the installer prints before it takes the screen, in a real terminal
# (tmux): the start line and compile errors on the ordinary screen, the
# progress bar of a long script in code page 437 glyphs, the exit code,
# the second scan coming only after the compile, and the terminal's modes
# untouched afterwards.
. "$(dirname "$0")/lib/session.bash" start-output start "$@"

mkdir -p "$work/src" "$work/A" "$work/C"
printf '[product]\nname = "Terminal"\n' >"$work/src/p.toml"
"$bin/tarvenix-pack" build "$work/src/p.toml" -o "$work/A/SETUP" >/dev/null || fail "build failed"
# A long script with a compile error near its end.
{
  printf 'Beep\r\n'
  for i in $(seq 1 200); do printf ';; filler line %s ........................................\r\n' "$i"; done
  printf 'Bogus\r\n'
} >"$work/A/INSTALL.INF"

modes="stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(isig|icanon|echo)' | tr '\\n' ' '"
run="cd '$work'; env TERM=tmux-256color TARVENIX_DRIVES='C=$work/C' ./A/SETUP; echo RUN-EXIT=\$?;"
run+=" env TERM=tmux-256color TARVENIX_DRIVES='C=$work/C' ./A/SETUP -h >/dev/null; echo HELP-EXIT=\$?;"
run+=" echo MODES: \$($modes); sleep 60"
tm new-session -d -s start -x 100 -y 30 "$run"
wait_for "MODES:" || fail "the installer did not end"

shown="$(pane)"
grep -qx "SETUP" <<<"$shown" || fail "no start line"
# The bar stands behind the notice, full, each block in one cell.
grep -qx "Using the script file beside the installer\. ■\{20\}" <<<"$shown" ||
  fail "notice or progress bar damaged"
grep -qx "Error Code 1025 on line 202" <<<"$shown" || fail "no compile error on line 202"
grep -qF "RUN-EXIT=13" <<<"$shown" || fail "exit code is not 13"
grep -qF "HELP-EXIT=13" <<<"$shown" || fail "help did not stop at the compile error"
grep -qF "MODES: isig icanon echo" <<<"$shown" || fail "terminal modes changed"
[ -n "${SHOW_SCREEN:-}" ] && pane
echo "ok"
