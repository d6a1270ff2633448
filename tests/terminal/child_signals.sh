#!/usr/bin/env bash
# In a real terminal (tmux): a child program started by DOSCommand has the
# terminal's foreground (it reads what is typed; Ctrl-C ends it, not the
# installer; Ctrl-Z stops it with the installer, as one job of the shell),
# and SIGTERM or SIGHUP to the installer while a child runs ends
# the child too, puts the terminal back as the user had it and ends the
# installer by that signal.
. "$(dirname "$0")/lib/session.bash" child-signals s1 "$@"

mkdir -p "$work/disk" "$work/c"
build() {  # build SCRIPT-LINES…: the program file $work/disk/INSTALL
  printf '%s\r\n' "$@" >"$work/install.inf"
  printf '[product]\nname = "Signals"\n[script]\nfile = "install.inf"\n' >"$work/product.toml"
  "$pack" build "$work/product.toml" -o "$work/disk/INSTALL" >/dev/null || fail "the program file was not built"
}
modes="stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(isig|icanon|echo|ixon)' | tr '\\n' ' '"
env="env TERM=tmux-256color SHELL=/bin/sh TARVENIX_DISPLAY=terminal TARVENIX_DRIVES='C=$work/c'"
run() {  # run: the program in a new session, its exit status and the modes after it
  open_session 80 25 "$env '$work/disk/INSTALL'; echo RUN-EXIT=\$?; echo MODES: \$($modes); sleep 60"
}
installer_pid() {  # the installer is the child of the pane's shell
  local shell p parent
  shell="$(tm display-message -p -t "$pane_target" '#{pane_pid}')"
  for stat in /proc/[0-9]*/stat; do
    read -r p _ _ parent _ <"$stat" 2>/dev/null || continue
    [ "$parent" = "$shell" ] && { echo "$p"; return; }
  done
}
alive() {  # alive PID: the process runs (a zombie does not)
  local state
  state="$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)"
  [ -n "$state" ] && [ "$state" != Z ]
}
not_alive() { ! alive "$1"; }

# The child reads the terminal, and Ctrl-C reaches the child alone.
# Typed once the child runs: keys typed before are the installer's.
build "PopUp Before the child" \
  "DOSCommand echo CHILD-RUNS; read line; echo GOT-\$line; sleep 1000" \
  "PopUp After the child" "EndScript"
run
wait_for "Before the child" || fail "the first pop-up did not show"
tm send-keys -t "$pane_target" Enter
wait_for "CHILD-RUNS" || fail "the child did not start"
tm send-keys -t "$pane_target" "typed-text" Enter
wait_for "GOT-typed-text" || fail "the child did not read the terminal"
tm send-keys -t "$pane_target" C-c
wait_for "Press a key to return to the installer." || fail "Ctrl-C did not end the child alone"
tm send-keys -t "$pane_target" Enter
wait_for "After the child" || fail "the installer did not go on after the child"
tm send-keys -t "$pane_target" Enter
wait_for "RUN-EXIT=0" || fail "the run did not end with 0"

# Under a shell with job control, Ctrl-Z stops the child and the installer as
# one job, and fg goes on with both, the child in the foreground again.
build "PopUp Before the child" "DOSCommand echo \$\$ > '$work/child.pid'; sleep 1000" \
  "PopUp After the child" "EndScript"
rm -f "$work/child.pid"
open_session 80 25 "env PS1='PROMPT\$ ' bash --norc --noprofile -i"
wait_for 'PROMPT$' || fail "no interactive shell"
tm send-keys -t "$pane_target" "$env '$work/disk/INSTALL'" Enter
wait_for "Before the child" || fail "the first pop-up did not show"
tm send-keys -t "$pane_target" Enter
until_true test -s "$work/child.pid"
child="$(cat "$work/child.pid")"
tm send-keys -t "$pane_target" C-z
wait_for "Stopped" || fail "Ctrl-Z did not stop the job"
[ "$(ps -o stat= -p "$child" | cut -c1)" = T ] || fail "Ctrl-Z did not stop the child"
tm send-keys -t "$pane_target" "fg" Enter
in_foreground() { ps -o stat= -p "$1" | grep -q '^S.*+'; }
until_true in_foreground "$child" || fail "fg did not bring the child back into the foreground"
tm send-keys -t "$pane_target" C-c
wait_for "Press a key to return to the installer." || fail "Ctrl-C after fg did not end the child"
tm send-keys -t "$pane_target" Enter
wait_for "After the child" || fail "the installer did not go on after fg"
tm send-keys -t "$pane_target" Enter
# Typed once the installer has ended: keys typed before are the installer's.
installer_ended() { [ -z "$(installer_pid)" ]; }
until_true installer_ended || fail "the installer did not end"
tm send-keys -t "$pane_target" "echo JOB-EXIT=\$?" Enter
wait_for "JOB-EXIT=0" || fail "the job did not end with 0"

# An ending signal while the child runs: nothing of the child is left, the
# terminal is the user's again, the status is the signal's.
build "PopUp Before the child" \
  "DOSCommand echo \$\$ > '$work/child.pid'; sleep 1000 & echo \$! > '$work/grandchild.pid'; wait" \
  "PopUp never shown" "EndScript"
for signalled in TERM:143 HUP:129; do
  sig="${signalled%%:*}" status="${signalled##*:}"
  rm -f "$work/child.pid" "$work/grandchild.pid"
  run
  wait_for "Before the child" || fail "the first pop-up did not show"
  tm send-keys -t "$pane_target" Enter
  until_true test -s "$work/grandchild.pid" || fail "the child did not start"
  pid="$(installer_pid)"
  [ -n "$pid" ] || fail "no installer process under the pane's shell"
  kill "-$sig" "$pid"
  wait_for "MODES:" || fail "the installer did not end on SIG$sig"
  shown="$(pane)"
  grep -qF "RUN-EXIT=$status" <<<"$shown" || fail "the installer did not end by SIG$sig"
  grep -qF "MODES: ixon isig icanon echo" <<<"$shown" || fail "SIG$sig left the terminal modes changed"
  grep -qF "Before the child" <<<"$shown" && fail "SIG$sig left the installer's screen up"
  for file in child.pid grandchild.pid; do
    child="$(cat "$work/$file")"
    if ! until_true -s 2 not_alive "$child"; then
      kill -KILL "$child"
      fail "SIG$sig left the process of $file running"
    fi
  done
done
echo "ok"
