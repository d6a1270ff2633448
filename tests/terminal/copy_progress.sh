#!/usr/bin/env bash
# The copy's windows on the terminal display in tmux: the status window with
# the file names, the progress window with the queue bar, and the replace
# question asked in the middle of the copy. The rows tmux shows are those of
# the headless run of the same product; Yes replaces the file, the windows
# close and the run ends with 0.
. "$(dirname "$0")/lib/session.bash" copy-progress run "$@"

mkdir -p "$work/src" "$work/disk"
head -c 30000 /dev/urandom >"$work/src/FIRST.BIN"
echo "new text" >"$work/src/SECOND.TXT"
cat >"$work/install.inf" <<'EOF2'
[InstallationDirectory] := C:\APP
QueAllFiles
GetQuedFiles
PopUp "Copy finished"
EndScript
EOF2
cat >"$work/product.toml" <<'EOF2'
[product]
name = "Copy progress"
[script]
file = "install.inf"
[[file]]
source = "src/FIRST.BIN"
method = "stored"
crc = true
[[file]]
source = "src/SECOND.TXT"
EOF2
"$pack" build "$work/product.toml" -o "$work/disk/SETUP" >/dev/null || fail "the program file was not built"

prepare() {
  rm -rf "$work/c"
  mkdir -p "$work/c/APP"
  echo "old text" >"$work/c/APP/SECOND.TXT"
  chmod a-w "$work/c/APP/SECOND.TXT"
}

prepare
TARVENIX_DISPLAY=headless TARVENIX_KEYS="Y Enter" TARVENIX_DRIVES="D=$work/disk;C=$work/c" \
  TARVENIX_SCREEN_LOG="$work/screens.log" "$work/disk/SETUP" >/dev/null 2>&1
status=$?
[ "$status" = 0 ] || fail "the headless run ended with $status"
grep -qF "new text" "$work/c/APP/SECOND.TXT" || fail "the headless run did not replace the file"

prepare
tm new-session -d -s run -x 80 -y 25 \
  "env TERM=tmux-256color TARVENIX_DISPLAY=terminal TARVENIX_DRIVES='D=$work/disk;C=$work/c' '$work/disk/SETUP'; echo RUN-EXIT=\$?; sleep 60"
wait_for "is already present." || fail "the replace question did not show"
pane | grep -qF "Installing files. Press a key to interrupt." || fail "no status window"
pane | grep -qF "PROGRESS INDICATOR" || fail "no progress window"
compare 1 6 7 8 9 10 11 12 13 14 17 18 19 20 21 22

tm send-keys -t run y
wait_for "Copy finished" || fail "the copy did not go on after Yes"
pane | grep -qF "PROGRESS INDICATOR" && fail "the progress window stayed open"
tm send-keys -t run Enter
wait_for "RUN-EXIT=0" || fail "the run did not end with 0"
grep -qF "new text" "$work/c/APP/SECOND.TXT" || fail "the file was not replaced"
echo "ok"
