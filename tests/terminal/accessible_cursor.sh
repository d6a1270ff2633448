#!/usr/bin/env bash
# TARVENIX_ACCESSIBLE=1 in tmux: the terminal's cursor stays visible and
# sits on the highlighted menu item (following the bar), on the first cell
# of the newest box, and on the field's cursor in a dialog. Without the
# setting the cursor is hidden on the menu. The screen dumps do not change.
. "$(dirname "$0")/lib/session.bash" accessible-cursor run "$@"

cat >"$work/install.inf" <<'EOF2'
DefineVariables
Text [Name]
EndDefineVariables
GetMenuChoice UseHeader "Pick"
Alpha
Beta
Gamma
EndGetMenuChoice
PopUp "A box"
Dialog [Name] 10
Name?
EndDialog
EndScript
EOF2
printf '[product]\nname = "Accessible"\n[script]\nfile = "install.inf"\n' >"$work/product.toml"
mkdir -p "$work/disk"
"$pack" build "$work/product.toml" -o "$work/disk/INSTALL" >/dev/null || fail "the program file was not built"
mkdir -p "$work/c"
cursor() { tm display-message -p -t "$pane_target" '#{cursor_flag} #{cursor_x},#{cursor_y}'; }
# at TEXT GLYPH: column,row of the cell right of the GLYPH that stands
# before TEXT on its line (columns counted in characters).
at() {
  local line prefix
  line="$(pane | grep -nF -- "$1" | head -1)"
  prefix="${line#*:}"
  prefix="${prefix%%"$1"*}"
  prefix="${prefix%"$2"*}"
  echo "$((${#prefix} + ${3:-1})),$((${line%%:*} - 1))"
}
run() {
  log="$work/$2"
  open_session 80 25 "env TERM=tmux-256color TARVENIX_DISPLAY=terminal $1 TARVENIX_DRIVES='C=$work/c' TARVENIX_SCREEN_LOG='$log' '$work/disk/INSTALL'; echo RUN-EXIT=\$?; sleep 60"
}
# press N KEY: sends the key once the run waits for its N-th key.
press() {
  waits "$log" "$1"
  tm send-keys -t "$pane_target" "$2"
}
# wait_cursor WANT: the terminal's cursor comes to be WANT ("VISIBLE X,Y");
# wait_cursor_hidden: it comes to be hidden.
cursor_is() { [ "$(cursor)" = "$1" ]; }
cursor_hidden() { [ "$(cursor | cut -d' ' -f1)" = 0 ]; }
wait_cursor() { until_true cursor_is "$1"; }
wait_cursor_hidden() { until_true cursor_hidden; }

# The same keys on both runs; only the second is made accessible.
run "" plain.log
waits "$log" 1
wait_cursor_hidden || fail "without the setting the cursor shows on the menu: $(cursor)"
n=1
for keys in Down Up Enter Enter E d Enter; do press "$n" "$keys"; n=$((n + 1)); done
wait_for "RUN-EXIT=0" || fail "the plain run did not end"

run TARVENIX_ACCESSIBLE=1 accessible.log
wait_for "Gamma" || fail "the accessible menu did not show"
want="$(at "√ Alpha" "│")"
wait_cursor "1 $want" || fail "the cursor is not on the highlighted Alpha ($want): $(cursor)"
press 1 Down
want="$(at "√ Beta" "│")"
wait_cursor "1 $want" || fail "the cursor did not follow the bar to Beta ($want): $(cursor)"
press 2 Up
press 3 Enter
wait_for "A box" || fail "the accessible pop-up did not show"
box="$(at "A box" "│")"
want="$((${box%,*} - 1)),$((${box#*,} - 1))"
wait_cursor "1 $want" || fail "the cursor is not on the box's first cell ($want): $(cursor)"
press 4 Enter
wait_for "Name?" || fail "the accessible dialog did not show"
press 5 E
press 6 d
field="$(awk '/^=== screen 7 /{ s = 1 } s && /^--- cursor/ { print $3; exit }' "$work/plain.log")"
waits "$log" 7
wait_cursor "1 $field" || fail "the cursor is not the field's after two letters ($field): $(cursor)"
press 7 Enter
wait_for "RUN-EXIT=0" || fail "the accessible run did not end"

# The dumps, cursor lines included, are those of the plain run.
cmp -s "$work/plain.log" "$work/accessible.log" || fail "the accessible run's dumps differ"
echo "ok"
