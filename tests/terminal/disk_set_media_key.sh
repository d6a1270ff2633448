#!/usr/bin/env bash
# A three-disk set run on the terminal straight from DISK1/ with no drive
# setting: every disk prompt finds the asked disk put in, and F12 puts the
# drive's next medium in, naming it on the bottom row for a moment without
# touching the program's screen. Disk 3 put in at the prompt before the look
# for disk 2 is refused; the prompt that follows has disk 2 back in, so Enter
# alone goes on, and the run ends with 0. Recorded with
# TARVENIX_RECORD, the media put in become Media:A=N tokens: the recording
# replays headless to the same files.
. "$(dirname "$0")/lib/session.bash" disk-set-media-key run "$@"

mkdir -p "$work/src/files" "$work/disks" "$work/c" "$work/c2"
runtime_size=$(stat -c %s "$bin/tarvenix")
capacity=$((runtime_size + 100000))
head -c 150000 /dev/urandom >"$work/src/files/ONE.BIN"
head -c $((capacity - 50000)) /dev/urandom >"$work/src/files/TWO.BIN"
printf '[InstallationDirectory] := C:\\APP\r\nQueAllFiles\r\nGetQuedFiles\r\nEndScript Quietly\r\n' >"$work/src/install.inf"
cat >"$work/src/product.toml" <<EOF2
[product]
name = "Lumen Notes"
[script]
file = "install.inf"
[library]
placement = "separate"
name = "LUMEN"
capacity = $capacity
label_template = "Program ?"
[[file]]
source = "files"
method = "stored"
EOF2
"$pack" build "$work/src/product.toml" -o "$work/disks" >/dev/null || fail "the set was not built"
[ -f "$work/disks/DISK3/LUMEN.003" ] || fail "the set does not have three disks"

# The headless run of the same set: its first screen is the prompt for disk 2.
TARVENIX_DISPLAY=headless TARVENIX_KEYS="Enter*4" TARVENIX_DRIVES="C=$work/c" \
  TARVENIX_SCREEN_LOG="$work/screens.log" "$work/disks/DISK1/INSTALL" >/dev/null 2>&1 ||
  fail "the headless run failed"
rm -rf "$work/c" && mkdir -p "$work/c"

tm new-session -d -s run -x 80 -y 25 \
  "env TERM=tmux-256color TARVENIX_DISPLAY=terminal TARVENIX_RECORD='$work/keys' TARVENIX_DRIVES='C=$work/c' TARVENIX_SCREEN_LOG='$work/tmux.log' '$work/disks/DISK1/INSTALL'; echo RUN-EXIT=\$?; sleep 60"
# step KEY: sends the key, then waits until the run waits for the next one.
step() {
  local next
  next=$(($(screens "$work/tmux.log") + 1))
  tm send-keys -t run "$1"
  waits "$work/tmux.log" "$next"
}
# The screen of the run's last wait for a key shows the text.
last_wait_shows() { awk '/^=== screen /{ s = "" } { s = s $0 "\n" } END { printf "%s", s }' "$work/tmux.log" | grep -qF -- "$1"; }
wait_for "Please insert the Program 2" || fail "no prompt for disk 2"
compare 1 $(seq 0 24)

tm send-keys -t run F12
wait_for "Drive A: DISK3 (medium 3 of 3)" || fail "F12 did not name disk 3"
[ "$(pane_row 24)" = " Drive A: DISK3 (medium 3 of 3)" ] || fail "the medium is not named on the bottom row"
compare 1 $(seq 0 23)
wait_gone "(medium 3 of 3)" || fail "the medium's name stayed"
compare 1 $(seq 0 24)

# The prompt shows twice before the look for LUMEN.002; the second has disk
# 2 put back in, so F12 there puts disk 3 in again, which lacks LUMEN.002.
step Enter
tm send-keys -t run F12
wait_for "DISK3 (medium 3 of 3)" || fail "the second prompt did not have disk 2 put back"
step Enter
last_wait_shows "Please insert the Program 2" || fail "disk 3 was taken for disk 2"

# Asked again, disk 2 is in: Enter alone goes on.
tm send-keys -t run Enter
wait_for "Please insert the Program 3" || fail "disk 2 was not put back and taken"
step Enter
tm send-keys -t run Enter
wait_for "RUN-EXIT=0" || fail "the run did not end with 0"
cmp -s "$work/c/APP/TWO.BIN" "$work/src/files/TWO.BIN" || fail "TWO.BIN was not installed whole"

grep -q "^Media:A=3 Enter " "$work/keys" || fail "the medium put in was not recorded: $(cat "$work/keys")"
TARVENIX_DISPLAY=headless TARVENIX_KEYS_FILE="$work/keys" TARVENIX_DRIVES="C=$work/c2" \
  "$work/disks/DISK1/INSTALL" >/dev/null 2>&1 || fail "the recording did not replay to the end"
diff -r "$work/c" "$work/c2" >/dev/null || fail "the replay installed other files"
echo "ok"
