#!/usr/bin/env bash
# How the terminal is taken and given back in tmux. On terminals without an
# alternate screen (TERM=linux, TERM=dumb) the screen is cleared and the
# cursor homed at the end; with TERM unset the common forms bring the user's
# screen back: the program's last screen never stays. With standard output
# redirected to a file or a pipe, the installation is still drawn on the
# terminal and answers its keys; the start line goes to the file, no screen
# bytes do.
. "$(dirname "$0")/lib/session.bash" terminal-handover run "$@"

cat >"$work/install.inf" <<'EOF2'
SetTopLineTo "Handover test"
PopUp "The only pop-up"
[TARVENIXExitCode] := 5
EndScript
EOF2
printf '[product]\nname = "Handover"\n[script]\nfile = "install.inf"\n' >"$work/product.toml"
mkdir -p "$work/disk"
"$pack" build "$work/product.toml" -o "$work/disk/INSTALL" >/dev/null || fail "the program file was not built"
mkdir -p "$work/c"
base="TARVENIX_DISPLAY=terminal TARVENIX_DRIVES='C=$work/c' '$work/disk/INSTALL'"

# A full pane of the user's text first, which the end must not leave mixed
# with the program's screen.
for term in "TERM=linux" "TERM=dumb" "-u TERM"; do
  open_session 80 25 "seq 1 30; env $term $base; echo RUN-EXIT=\$?; sleep 60"
  wait_for "The only pop-up" || fail "$term: the pop-up did not show"
  tm send-keys -t "$pane_target" Enter
  wait_for "RUN-EXIT=5" || fail "$term: the run did not end with its exit code"
  shown="$(pane)"
  grep -qF "Handover test" <<<"$shown" && fail "$term: the program's last screen stayed"
  grep -qF "The only pop-up" <<<"$shown" && fail "$term: the program's last screen stayed"
  # Without TERM the common forms, the alternate screen among them, are
  # used: the user's text comes back. The other two have none: cleared.
  [ "$term" = "-u TERM" ] && { grep -qx "30" <<<"$shown" || fail "$term: the user's screen did not come back"; continue; }
  line="$(grep -nF "RUN-EXIT=5" <<<"$shown" | cut -d: -f1)"
  [ "$line" -le 4 ] || fail "$term: the cursor was not homed (the exit shows on line $line)"
done

# Standard output to a file, then to a pipe, with the display left to its
# default.
base="-u TARVENIX_DISPLAY TERM=tmux-256color TARVENIX_DRIVES='C=$work/c' '$work/disk/INSTALL'"
for how in file pipe; do
  if [ "$how" = file ]; then
    echo "env $base >'$work/out'; echo RUN-EXIT=\$?" >"$work/run.sh"
  else
    echo "env $base | tee '$work/out' >/dev/null; echo RUN-EXIT=\${PIPESTATUS[0]}" >"$work/run.sh"
  fi
  open_session 80 25 "bash '$work/run.sh'; sleep 60"
  wait_for "The only pop-up" || fail "$how: the installation was not drawn on the terminal"
  pane | grep -qF "Handover test" || fail "$how: the top line was not drawn"
  tm send-keys -t "$pane_target" Enter
  wait_for "RUN-EXIT=5" || fail "$how: the run did not end with its exit code"
  grep -qx "INSTALL" "$work/out" || fail "$how: the start line did not go to standard output"
  grep -q $'\x1b' "$work/out" && fail "$how: screen bytes went to standard output"
  grep -qF "Handover test" "$work/out" && fail "$how: the screen went to standard output"
done
echo "ok"
