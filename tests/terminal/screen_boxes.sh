#!/usr/bin/env bash
# A packed script's screens on the terminal display in tmux: a framed main
# screen with a top line, a text box with a header and a pop-up, then the
# quit confirmation behind Ctrl-X. The rows tmux shows are the characters of
# the headless run's screen dumps of the same script and keys; the quit
# ends the program with exit code 0 and the ordinary screen comes back.
. "$(dirname "$0")/lib/session.bash" screen-boxes run "$@"

cat >"$work/install.inf" <<'EOF'
SetMainBorderTo double
SetTopLineTo "Tarvenix screen test"
SetBottomLineTo F1=Help
TextBox YellowOnBlue @xy(4,3) UseHeader "Notes"
Text box line one
.Ccentred
EndTextBox
PopUp "Please read the notes first"
PopUp Second pop-up
EndScript
EOF
printf '[product]\nname = "Screen boxes"\n[script]\nfile = "install.inf"\n' >"$work/product.toml"
mkdir -p "$work/disk"
"$pack" build "$work/product.toml" -o "$work/disk/INSTALL" >/dev/null || fail "the program file was not built"
mkdir -p "$work/c"

# The headless run: one dump per key wait.
TARVENIX_DISPLAY=headless TARVENIX_KEYS="CtrlX n Enter CtrlX y" TARVENIX_DRIVES="C=$work/c" \
  TARVENIX_SCREEN_LOG="$work/screens.log" "$work/disk/INSTALL" >/dev/null 2>&1
status=$?
[ "$status" = 0 ] || fail "the headless run ended with $status"


tm new-session -d -s run -x 80 -y 25 \
  "env TERM=tmux-256color TARVENIX_DISPLAY=terminal TARVENIX_DRIVES='C=$work/c' '$work/disk/INSTALL'; echo RUN-EXIT=\$?; sleep 60"
wait_for "Please read the notes first" || fail "the first pop-up did not show"
[ -n "$(dump_row 1 0)" ] || fail "the headless run logged no screen"
compare 1 0 1 2 3 4 5 6 10 11 12 13 14 24

tm send-keys -t run C-x
wait_for "Please confirm that you wish to quit installing." || fail "Ctrl-X did not ask to quit"
compare 2 10 11 12 13 14

tm send-keys -t run n
until_true not_shown "Please confirm"
compare 3 10 11 12 13 14

tm send-keys -t run Enter
wait_for "Second pop-up" || fail "the second pop-up did not show"
compare 4 0 3 10 11 12 13 14

tm send-keys -t run C-x
wait_for "Please confirm" || fail "Ctrl-X did not ask to quit the second time"
tm send-keys -t run y
wait_for "RUN-EXIT=0" || fail "Yes did not end the run with 0"
tm capture-pane -p -t run | grep -qF "Tarvenix screen test" && fail "the program's screen stayed up after the end"
echo "ok"
