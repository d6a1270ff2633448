#!/usr/bin/env bash
# The demo on the terminal display in tmux, as scripts/demo runs it, walked
# to its end with send-keys: the title, the help window, the parts menu, the
# name, the drive and the directory, the read-me, the prompt for the second
# disk over the progress bars, the system files with their backups, the line
# of the program run at the end, the closing notice; then the files and the
# exit status scripts/demo reports.
. "$(dirname "$0")/lib/session.bash" demo run "$@"

make_demo_build

tm new-session -d -s run -x 80 -y 25 \
  "env TERM=tmux-256color TARVENIX_BUILD_DIR='$demo_build' TARVENIX_DELAY_SCALE=0.05 bash '$source_dir/scripts/demo'; echo RUN-EXIT=\$?; sleep 60"
# key K TEXT: press K, then wait until TEXT shows.
key() {
  tm send-keys -t run "$1"
  wait_for "$2" || fail "after $1, \"$2\" did not show"
}

wait_for "This program installs Lumen Notes." || fail "no welcome"
pane | grep -qF "L U M E N   N O T E S" || fail "no title"
key Enter "Parts to install"
pane | grep -qF "Step 1 of 4: the parts" || fail "the menu covers the step's heading"
key F1 "Fields: the cursor starts behind the text"
key Enter "The editor, the viewer and the"
wait_gone "Fields: the cursor" || fail "the help stayed"
key Down "WELCOME.NTE and TOUR.NTE: two"
key Down "LUMEN8.FNT, a sharper font for"
key Space "│  Screen fonts"
key Enter "Registration"
for typed in A Ad Ada; do key "${typed: -1}" "[$typed "; done
key Enter "SELECT A DRIVE FOR INSTALLATION"
wait_for "C:  a local fixed drive" || fail "drive C is not offered"
key Enter "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY"
pane | grep -qF "[C:\\LUMEN " || fail "the directory proposed is not C:\\LUMEN"
key Enter "LUMEN NOTES 2.0 - READ ME FIRST"
key Escape "Please insert the Lumen Notes 2"
# The copy stands at the prompt: both bars are drawn part of the way.
pane | grep -qF "PROGRESS INDICATOR" || fail "no progress window under the disk prompt"
[ "$(pane | grep -c '│ ▄')" = 2 ] || fail "the two bars are not drawn"
key Enter "HOW SHALL WE HANDLE IT?"
key Enter "C:\\CONFIG.01."
key Enter "C:\\AUTOEXEC.01."
key Enter "Press a key to return to the installer."
pane | grep -qF "Lumen Notes 2.0 is installed. Start it with LUMEN." || fail "WELCOME.BAT did not print its line"
key Enter "That was the Lumen Notes installation."
pane | grep -qF "Installation for:  Ada" || fail "no summary"
key Enter "Please remember to reboot your computer."
key Enter "RUN-EXIT=0"
pane | grep -qF "The installation ended with exit status 0 (finished)." || fail "scripts/demo did not report the end"

c="$demo_build/demo/c"
[ -f "$c/LUMEN/DICT/LUMEN.DIC" ] || fail "the dictionary was not installed"
[ ! -e "$c/LUMEN/FONTS" ] || fail "the fonts were installed though not ticked"
[ "$(cat "$c/LUMEN/SAMPLES/TOUR.NTE")" = "$(cat "$source_dir/demo/files/samples/tour.nte")" ] || fail "TOUR.NTE differs"
grep -q '^PATH C:\\DOS;C:\\LUMEN' "$c/AUTOEXEC.BAT" || fail "AUTOEXEC.BAT has no new PATH"
[ -f "$c/CONFIG.01" ] && [ -f "$c/AUTOEXEC.01" ] || fail "no backups"
echo "PASS"
