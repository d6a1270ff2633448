#!/usr/bin/env bash
# In a real terminal (tmux): a DOSCommand's child writes on the ordinary
# terminal, the prompt to return follows its output there, and a key brings
# the installer's screen back as it was; ExitToDOS hands over an interactive
# shell until it exits.
. "$(dirname "$0")/lib/session.bash" external-programs run "$@"

mkdir -p "$work/disk" "$work/c"
cat >"$work/install.inf" <<'SCRIPT'
PopUp Before the command
DOSCommand echo child-output-here
PopUp Back in the installer
ExitToDOS
PopUp After the shell
EndScript
SCRIPT
printf '[product]\nname = "Programs"\n[script]\nfile = "install.inf"\n' >"$work/product.toml"
"$pack" build "$work/product.toml" -o "$work/disk/INSTALL" >/dev/null || fail "the program file was not built"

env="env TERM=tmux-256color SHELL=/bin/sh TARVENIX_DISPLAY=terminal TARVENIX_DRIVES='C=$work/c'"
tm new-session -d -s run -x 80 -y 25 "$env '$work/disk/INSTALL'; echo RUN-EXIT=\$?; sleep 60"
wait_for "Before the command" || fail "the first pop-up did not show"
tm send-keys -t run Enter
wait_for "child-output-here" || fail "the child's output is not on the terminal"
wait_for "Press a key to return to the installer." || fail "no prompt after the child"
pane | grep -qF "Before the command" && fail "the installer's screen showed during the prompt"
shown="$(pane)"
[ "$(grep -n child-output-here <<<"$shown" | cut -d: -f1)" -lt \
  "$(grep -n 'Press a key to return' <<<"$shown" | cut -d: -f1)" ] || fail "the prompt is not below the child's output"

tm send-keys -t run Space
wait_for "Back in the installer" || fail "the key did not bring the installer back"
pane | grep -qF "child-output-here" && fail "the child's output stayed over the installer's screen"

tm send-keys -t run Enter
wait_gone "Back in the installer" || fail "the shell did not start"
tm send-keys -t run "echo shell-is-here-\$((40+2))" Enter
wait_for "shell-is-here-42" || fail "the shell did not take a command"
tm send-keys -t run "exit" Enter
wait_for "After the shell" || fail "EXIT did not return to the installer"
tm send-keys -t run Enter
wait_for "RUN-EXIT=0" || fail "the run did not end with 0"
[ -n "${SHOW_SCREEN:-}" ] && pane
echo "ok"
