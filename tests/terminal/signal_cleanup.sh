#!/usr/bin/env bash
# A fatal signal on the terminal display: the installer, stopped by SIGTERM
# in the middle of replacing a file, puts the terminal back, takes its
# temporary file along and leaves the old file as it was.
. "$(dirname "$0")/lib/session.bash" signal-cleanup sig "$@"

mkdir -p "$work/src/files" "$work/A" "$work/C/APP"
head -c $((64 << 20)) /dev/zero | tr '\0' 'x' >"$work/src/files/BIG.DAT"
printf 'SetReplacementInquiry off\r\n[InstallationDirectory] := C:\\APP\r\nQueAllFiles\r\nGetQuedFiles\r\nEndScript\r\n' \
  >"$work/src/install.inf"
printf '[product]\nname = "Terminal"\n[script]\nfile = "install.inf"\n[[file]]\nsource = "files/BIG.DAT"\nmethod = "stored"\n' \
  >"$work/src/p.toml"
"$pack" build "$work/src/p.toml" -o "$work/A/SETUP" >/dev/null || fail "build failed"
printf 'old' >"$work/C/APP/BIG.DAT"

modes="stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(isig|icanon|echo)' | tr '\\n' ' '"
run="cd '$work'; sh -c 'echo \$\$ >pid; exec env TERM=tmux-256color TARVENIX_DRIVES=\"C=$work/C\" ./A/SETUP';"
run+=" echo RUN-EXIT=\$?; echo MODES: \$($modes); sleep 60"
tm new-session -d -s sig -x 100 -y 30 "$run"

temporary() { ls -A "$work/C/APP" | grep -q '^\.tvx-'; }
for _ in $(seq 1 600); do temporary && break; sleep 0.01; done
temporary || fail "no temporary file while copying"
kill -TERM "$(cat "$work/pid")"
wait_for "MODES:" || fail "the installer did not end"

shown="$(pane)"
grep -qF "RUN-EXIT=143" <<<"$shown" || fail "not ended by SIGTERM"
grep -qF "MODES: isig icanon echo" <<<"$shown" || fail "terminal modes not restored"
temporary && fail "the temporary file was left behind"
[ "$(cat "$work/C/APP/BIG.DAT")" = old ] || fail "the old file was changed"
[ -n "${SHOW_SCREEN:-}" ] && pane
echo "ok"
