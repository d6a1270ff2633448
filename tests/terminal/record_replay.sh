#!/usr/bin/env bash
# TARVENIX_RECORD in tmux: the demo installation, run by scripts/demo, is
# answered on the terminal with the keys recorded, then scripts/demo replays
# the recording headless with TARVENIX_KEYS_FILE on a fresh drive: the same
# files and the same exit status. The recording has a line per key wait with
# the screen's words.
. "$(dirname "$0")/lib/session.bash" record-replay run "$@"
make_demo_build
demo() { TARVENIX_BUILD_DIR="$demo_build" bash "$source_dir/scripts/demo" "$@"; }

tm new-session -d -s run -x 80 -y 25 \
  "env TERM=tmux-256color TARVENIX_BUILD_DIR='$demo_build' TARVENIX_DELAY_SCALE=0.05 TARVENIX_RECORD='$work/keys' bash '$source_dir/scripts/demo'; echo RUN-EXIT=\$?; sleep 60"
step() {  # step TEXT KEYS...: wait for the text, then press the keys
  local text="$1"
  shift
  wait_for "$text" || fail "'$text' did not show"
  tm send-keys -t run "$@"
}
step "Welcome!" Enter
step "Parts to install" F1
step "Lumen Notes Setup" Enter
wait_gone "Lumen Notes Setup" || fail "the help stayed"
step "Parts to install" Down
step "WELCOME.NTE and TOUR.NTE" Down
step "LUMEN8.FNT, a sharper font" Space
step "│  Screen fonts" Enter
step "type your name" -l "Ada"
step "[Ada " Enter
step "C:  a local fixed drive" Enter
step "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY" Enter
step "README.TXT" PgDn End Escape
step "Please insert the Lumen Notes 2" Enter
step "HOW SHALL WE HANDLE IT?" Enter
step "C:\\CONFIG.01." Enter
step "C:\\AUTOEXEC.01." Enter
step "Press a key to return to the installer." Enter
step "That was the Lumen Notes installation" Enter
step "Please remember to reboot your computer." Enter
wait_for "RUN-EXIT=" || fail "the terminal run did not end"
status="$(pane | sed -n 's/.*RUN-EXIT=\([0-9]*\).*/\1/p')"
[ -f "$demo_build/demo/c/LUMEN/LUMEN.INI" ] || fail "the terminal run installed nothing"
cp -R "$demo_build/demo/c" "$work/c1"

head -1 "$work/keys" | grep -q '^# ' || fail "the recording has no heading comment"
grep -q '^Enter  *# .*Welcome' "$work/keys" || fail "the first wait is not 'Enter # ... Welcome': $(cat "$work/keys")"
grep -q '^F1  *# ' "$work/keys" || fail "F1 is not on a line of its own"
grep -qx 'A  *# .*' "$work/keys" || fail "the typed name is not one key a line"
[ "$(grep -c '^Esc ' "$work/keys")" = 1 ] || fail "Escape was not recorded once"

TARVENIX_KEYS_FILE="$work/keys" demo </dev/null >"$work/replay.out" 2>&1
replayed=$?
[ "$replayed" = "$status" ] || fail "the replay ended with $replayed, the terminal run with $status: $(cat "$work/replay.out")"
diff -r "$work/c1" "$demo_build/demo/c" >/dev/null || fail "the replay's files differ: $(diff -r "$work/c1" "$demo_build/demo/c")"
echo "ok"
