#!/usr/bin/env bash
# In a real terminal (tmux): F1 bound with LetButton runs its procedure over
# a waiting box, which comes back exactly as it was and goes on waiting; and
# "-q" prints the drive report on the ordinary screen and ends with 255.
. "$(dirname "$0")/lib/session.bash" flow-buttons run "$@"

mkdir -p "$work/disk" "$work/c"
cat >"$work/install.inf" <<'SCRIPT'
Procedure Help
If VGA
SetPopupAttrTo YellowOnBlue
PopUp This is the help text
Exit
EndIf
PopUp never
EndProcedure
SetTopLineTo Tarvenix button test
LetButton <F1> Do Help
PopUp Waiting for a key
PopUp After the wait
EndScript
SCRIPT
printf '[product]\nname = "Buttons"\n[script]\nfile = "install.inf"\n' >"$work/product.toml"
"$pack" build "$work/product.toml" -o "$work/disk/INSTALL" >/dev/null || fail "the program file was not built"

env="env TERM=tmux-256color TARVENIX_DISPLAY=terminal TARVENIX_DRIVES='C=$work/c'"
tm new-session -d -s run -x 80 -y 25 "$env '$work/disk/INSTALL'; echo RUN-EXIT=\$?; sleep 60"
wait_for "Waiting for a key" || fail "the waiting box did not show"
before="$(pane)"

tm send-keys -t run F1
wait_for "This is the help text" || fail "F1 did not run the help procedure"
pane | grep -qF "never" && fail "Exit did not leave the procedure"

tm send-keys -t run Enter
wait_gone "This is the help text" || fail "the help box stayed"
[ "$(pane)" = "$before" ] || fail "the waiting box did not come back as it was"

tm send-keys -t run Enter
wait_for "After the wait" || fail "the waiting box did not take the next key"
tm send-keys -t run Enter
wait_for "RUN-EXIT=0" || fail "the run did not end with 0"

# The drive report on the ordinary screen.
# A session of its own, made before the first one goes: the server keeps
# running (killing its last session would stop it under the new one).
tm new-session -d -s report -x 100 -y 30 \
  "$env TARVENIX_DRIVES='C=$work/c;N=$work/c,remote' '$work/disk/INSTALL' -q; echo Q-EXIT=\$?; sleep 60"
tm kill-session -t run
pane_target=report
wait_for "Q-EXIT=" || fail "-q did not end"
shown="$(pane)"
grep -qF "Q-EXIT=255" <<<"$shown" || fail "-q did not end with 255"
grep -qx "\* Drive N:" <<<"$shown" || fail "no report line for drive N"
grep -qx "Remote drive? INT: 21 Service: 4409 ax = 4409 dx = 1000 carry = 0" <<<"$shown" ||
  fail "drive N is not reported remote"
grep -qx "Remote drive? INT: 21 Service: 4409 ax = f dx = 0 carry = 1" <<<"$shown" || fail "no absent drive reported"
[ -n "${SHOW_SCREEN:-}" ] && pane
echo "ok"
