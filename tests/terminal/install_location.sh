#!/usr/bin/env bash
# The drive list and the installation directory dialog on the terminal
# display in tmux: the rows tmux shows are those of the headless run's
# screen dumps of the same script and keys, a drive without room is drawn
# in light gray, a letter picks its drive, and the typed directory is
# created and becomes [InstallationDirectory].
. "$(dirname "$0")/lib/session.bash" install-location run "$@"

cat >"$work/install.inf" <<'EOF2'
DetermineInstallationDrive 5000
DetermineInstallationDirectory
If [InstallationDirectory] = D:\TOOLS
[TARVENIXExitCode] := 21
EndIf
EndScript
EOF2
printf '[product]\nname = "Location"\n[script]\nfile = "install.inf"\n' >"$work/product.toml"
mkdir -p "$work/disk"
"$pack" build "$work/product.toml" -o "$work/disk/INSTALL" >/dev/null || fail "the program file was not built"
mkdir -p "$work/c" "$work/d"
drives="C=$work/c,free=100;D=$work/d,free=90000"

TARVENIX_DISPLAY=headless TARVENIX_KEYS='D Backspace*3 "d:\tools" Enter' TARVENIX_DRIVES="$drives" \
  TARVENIX_SCREEN_LOG="$work/screens.log" "$work/disk/INSTALL" >/dev/null 2>&1
status=$?
[ "$status" = 21 ] || fail "the headless run ended with $status"
rm -rf "$work/d/TOOLS"

tm new-session -d -s run -x 80 -y 25 \
  "env TERM=tmux-256color TARVENIX_DISPLAY=terminal TARVENIX_DRIVES='$drives' '$work/disk/INSTALL'; echo RUN-EXIT=\$?; sleep 60"
wait_for "a local fixed drive  (90000 bytes available)" || fail "the drive list did not show"
compare 1 3 4 5 6 7 8 9 10 11 12 13 14 15 16
# The highlight is on A, the program's drive. The item of C (100 bytes,
# less than needed) is light gray on the pop-up's cyan; the item of D keeps
# the pop-up's white.
gray_item() { tm capture-pane -e -p -t run | grep -qF $'\e[37m C:  a local fixed drive'; }
until_true gray_item || fail "the item of C is not drawn in light gray"
tm capture-pane -e -p -t run | grep -qF $'\e[37m D:  a local fixed drive' && fail "the item of D is drawn in gray"

tm send-keys -t run d
wait_for "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY" || fail "the directory dialog did not show"
wait_for "D:\\" || fail "the dialog does not propose the root of D"
compare 2 8 9 10 11 12 13 14 15
# One key at a time: every wait for a key first drops what was typed ahead.
for shown in "[D:  " "[D   " "[    "; do
  tm send-keys -t run BSpace
  wait_for "$shown" || fail "Backspace did not leave '$shown'"
done
typed=""
for ch in d : '\' t o o l s; do
  typed="$typed$ch"
  tm send-keys -t run -l "$ch"
  wait_for "[$(printf '%s' "$typed" | tr a-z A-Z)" || fail "the typed text $typed did not show in upper case"
done
tm send-keys -t run Enter
wait_for "RUN-EXIT=21" || fail "the run did not end with D:\\TOOLS as the installation directory"
[ -d "$work/d/TOOLS" ] || fail "D:\\TOOLS was not created"
echo "ok"
