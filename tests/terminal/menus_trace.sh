#!/usr/bin/env bash
# The trace view, a menu with description boxes and a dialog field on the
# terminal display in tmux: the rows tmux shows are those of the headless
# run's screen dumps of the same script and keys, Escape closes the trace
# view, Ctrl-C is a key the menu ignores, the field's cursor stands where
# the dump says, and the choice made ends the run with its exit code.
. "$(dirname "$0")/lib/session.bash" menus-trace run "$@"

cat >"$work/install.inf" <<'EOF'
DefineVariables
Text [Name]
EndDefineVariables
SetTraceMode On
GetMenuChoice UseHeader "Pick"
Alpha
;The first letter
Beta
;The second letter
EndGetMenuChoice
SetTraceMode Off
Dialog [Name] 10
Name?
EndDialog
InCase choice is
=1: [TARVENIXExitCode] := 11
=2: [TARVENIXExitCode] := 12
EndInCase
EndScript
EOF
printf '[product]\nname = "Menus and trace"\n[script]\nfile = "install.inf"\n' >"$work/product.toml"
mkdir -p "$work/disk"
"$pack" build "$work/product.toml" -o "$work/disk/INSTALL" >/dev/null || fail "the program file was not built"
mkdir -p "$work/c"

TARVENIX_DISPLAY=headless TARVENIX_KEYS="Esc Ctrl+C Down Enter Esc A d a Enter" TARVENIX_DRIVES="C=$work/c" \
  TARVENIX_SCREEN_LOG="$work/screens.log" "$work/disk/INSTALL" >/dev/null 2>&1
status=$?
[ "$status" = 12 ] || fail "the headless run ended with $status"
dump_cursor() {
  awk -v n="$1" '/^=== screen / { screen = $3; next } screen == n && /^--- cursor/ { print $3; exit }' "$work/screens.log"
}

tm new-session -d -s run -x 80 -y 25 \
  "env TERM=tmux-256color TARVENIX_DISPLAY=terminal TARVENIX_DRIVES='C=$work/c' TARVENIX_SCREEN_LOG='$work/tmux.log' '$work/disk/INSTALL'; echo RUN-EXIT=\$?; sleep 60"
wait_for "ScriptView" || fail "the trace view did not show"
compare 1 0 1 2 3 4 5 6
pane_row 1 | grep -qF "5 GetMenuChoice UseHeader" || fail "the trace view does not show the line"

tm send-keys -t run Escape
wait_for "The first letter" || fail "Escape did not close the trace view"
wait_gone "ScriptView" || fail "the trace view stayed"
compare 2 6 7 8 9 10 13 14 15 16

# Ctrl-C is an ignored key: the menu stays and still answers.
# Down goes once the run waits again: sent sooner, it would be dropped as typed ahead.
tm send-keys -t run C-c
waits "$work/tmux.log" 3
compare 3 6 7 8 9 10 13 14 15 16
tm send-keys -t run Down
wait_for "The second letter" || fail "Down did not move the bar after Ctrl-C"
compare 4 6 7 8 9 10 13 14 15 16

tm send-keys -t run Enter
wait_for "SetTraceMode Off" || fail "the next line was not traced"
tm send-keys -t run Escape
wait_for "Name?" || fail "the dialog did not show"
# One key at a time: every wait for a key first drops what was typed ahead.
for typed in A Ad Ada; do
  tm send-keys -t run "${typed: -1}"
  wait_for "[$typed" || fail "the typed text $typed did not show"
done
compare 9 10 11 12 13 14
cursor="$(tm display -p -t run '#{cursor_x},#{cursor_y}')"
[ "$cursor" = "$(dump_cursor 9)" ] || fail "the cursor is at $cursor, the dump says $(dump_cursor 9)"
# Keys that arrive together while the program waits (pasted text) all count
# as pressed at the wait: none of them is dropped as typed ahead.
tm send-keys -t run -l "xyz"
wait_for "[Adaxyz" || fail "pasted text lost characters"

tm send-keys -t run Enter
wait_for "RUN-EXIT=12" || fail "the run did not end with the second choice's code"
echo "ok"
