#!/usr/bin/env bash
# TARVENIX_RECORD in tmux: the demo installation is answered on the
# terminal with the keys recorded, then the recording is replayed headless
# with TARVENIX_KEYS_FILE on a fresh drive: the same files and the same exit
# status. The recording has a line per key wait with the screen's words.
. "$(dirname "$0")/lib/session.bash" record-replay run "$@"
demo="$(cd "$(dirname "$0")/../../demo" && pwd)"

mkdir -p "$work/disk" "$work/c1" "$work/c2"
"$pack" build "$demo/product.toml" -o "$work/disk/INSTALL" >/dev/null || fail "the demo was not built"
sed 's/$/\r/' "$demo/README.TXT" >"$work/disk/README.TXT"
drives() { echo "A=$work/disk,removable,label=LUMEN;C=$work/$1"; }

tm new-session -d -s run -x 80 -y 25 \
  "env TERM=tmux-256color TARVENIX_DISPLAY=terminal TARVENIX_DRIVES='$(drives c1)' TARVENIX_RECORD='$work/keys' '$work/disk/INSTALL'; echo RUN-EXIT=\$?; sleep 60"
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
step "Parts to install" Down Space Enter
step "type your name" -l "Ada"
step "Ada" Enter
step "into this directory" Enter
step "README.TXT" PgDn End Escape
step "That was the Lumen Notes installation" Enter
wait_for "RUN-EXIT=" || fail "the terminal run did not end"
status="$(pane | sed -n 's/.*RUN-EXIT=\([0-9]*\).*/\1/p')"
[ -f "$work/c1/LUMEN/LUMEN.INI" ] || fail "the terminal run installed nothing"

head -1 "$work/keys" | grep -q '^# ' || fail "the recording has no heading comment"
grep -q '^Enter  *# .*Welcome' "$work/keys" || fail "the first wait is not 'Enter # ... Welcome': $(cat "$work/keys")"
grep -q '^F1  *# ' "$work/keys" || fail "F1 is not on a line of its own"
grep -qx 'A  *# .*' "$work/keys" || fail "the typed name is not one key a line"
[ "$(grep -c '^Esc ' "$work/keys")" = 1 ] || fail "Escape was not recorded once"

TARVENIX_DISPLAY=headless TARVENIX_KEYS_FILE="$work/keys" TARVENIX_DRIVES="$(drives c2)" \
  "$work/disk/INSTALL" >"$work/replay.out" 2>&1
replayed=$?
[ "$replayed" = "$status" ] || fail "the replay ended with $replayed, the terminal run with $status: $(cat "$work/replay.out")"
diff -r "$work/c1" "$work/c2" >/dev/null || fail "the replay's files differ: $(diff -r "$work/c1" "$work/c2")"
echo "ok"
