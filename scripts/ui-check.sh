#!/usr/bin/env bash
# Drives the real program with keys on an X display and saves a screenshot of each state.
# Usage: ui-check.sh [program] [screenshot folder] [the program over fakes of its cloud services].
# Without a display it runs itself under Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$here/build/test/desktop/src/Tarnwick.Shell.Desktop/tarnwick-shell}
shots=${2:-$here/build/test/screenshots}
with_fakes=${3:-$here/build/test/desktop/tests/tarnwick-shell-fakes}

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and tells its number, so no lock file can be raced for.
  xdir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$xdir/display" 2>"$xdir/xvfb.log" &
  xpid=$!
  tries=600
  until [ -s "$xdir/display" ]; do
    if ! kill -0 "$xpid" 2>/dev/null || [ "$tries" -eq 0 ]; then
      echo "ui-check: Xvfb did not start" >&2
      cat "$xdir/xvfb.log" >&2
      kill "$xpid" 2>/dev/null || true
      exit 1
    fi
    tries=$((tries - 1))
    sleep 0.1
  done
  status=0
  DISPLAY=":$(head -1 "$xdir/display")" bash "$0" "$program" "$shots" "$with_fakes" || status=$?
  kill "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
  rm -rf "$xdir"
  exit "$status"
fi

# No step may end the check without saying which.
trap 'echo "ui-check: line $LINENO failed: $BASH_COMMAND" >&2' ERR

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    pkill -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "ui-check: $*" >&2
  [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
  exit 1
}

# Polls a condition every 0.1 s for at most the given seconds.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local tries=$((limit * 10))
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "timed out waiting for $what"
    sleep 0.1
  done
}

window_of() { { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | head -1; }
has_window() { [ -n "$(window_of "$1")" ]; }
no_window() { [ -z "$(window_of "$1")" ]; }
shells() { pgrep -P "$pid" 2>/dev/null || true; }
shell_count() { [ "$(shells | wc -l)" -eq "$1" ]; }
no_file_text() { [ -f "$1" ] && ! grep -q "$2" "$1"; }
# The lines of the runs file, joined by "|".
runs_are() { [ -f "$work/runs" ] && [ "$(paste -sd'|' "$work/runs")" = "$1" ]; }
has_shell() { [ -n "$(shells)" ]; }
no_shell() { [ -z "$(shells)" ]; }
has_file_text() { [ -f "$1" ] && grep -q "$2" "$1"; }
log_has() { grep -rqs "$1" "$XDG_DATA_HOME/Tarnwick/logs"; }
exited() { ! kill -0 "$pid" 2>/dev/null; }

# Saves the screen once the window has drawn something (the root is black before the first frame)
# and two captures in a row are the same (it has finished drawing).
shot() {
  local name=$1 last= sum tries=100 mean
  while [ "$tries" -gt 0 ]; do
    import -window root "$work/shot.png"
    mean=$(convert "$work/shot.png" -format '%[fx:int(mean*1000)]' info:)
    sum=$(md5sum <"$work/shot.png")
    if [ "$mean" -gt 20 ]; then
      [ "$sum" = "$last" ] && break
      last=$sum
    fi
    tries=$((tries - 1))
  done
  [ "$tries" -gt 0 ] || fail "the screen never settled for $name"
  cp "$work/shot.png" "$shots/$name.png"
  echo "ui-check: $shots/$name.png"
}

focus() {
  local id
  id=$(window_of "$1")
  [ -n "$id" ] || fail "no window named $1"
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
}

# The centre of the side column's selected row, filled with the light theme's accent tint (text
# edges may be bluish too, but never that light), in the main window's coordinates; nothing while
# no row there is selected.
selected_row() {
  import -window "$(window_of "$main")" "$work/side.png"
  convert "$work/side.png" -alpha off -crop 312x10000+0+0 +repage -depth 8 txt:- |
    awk -F'[^0-9]+' 'NR > 1 && $5 >= 235 && $3 >= 150 && $5 - $3 >= 60 && $5 - $4 >= 45 { n++; sx += $1; sy += $2 }
      END { if (n > 1000) printf "%d %d\n", sx / n, sy / n }'
}
selected_row_shown() { [ -n "$(selected_row)" ]; }
click_selected_row() {
  local at
  at=$(selected_row)
  [ -n "$at" ] || fail "no selected row in the side column"
  # shellcheck disable=SC2086
  xdotool mousemove --window "$(window_of "$main")" $at click 1
}
double_click_selected_row() {
  local at
  at=$(selected_row)
  [ -n "$at" ] || fail "no selected row in the side column"
  # shellcheck disable=SC2086
  xdotool mousemove --window "$(window_of "$main")" $at click --repeat 2 --delay 60 1
}

# Types a line into the focused terminal.
type_line() {
  xdotool type --delay 20 "$1"
  xdotool key Return
}

mkdir -p "$shots"
rm -f "$shots"/*.png
mkdir -p "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" SHELL=/bin/bash
export TARNWICK_DIAGNOSTICS=1 ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
main='^Tarnwick Shell$'
question='^Tarnwick$'

"$program" >"$work/program.log" 2>&1 &
pid=$!

# The welcome panel.
wait_for 120 "the main window" has_window "$main"
focus "$main"
shot 01-welcome

# The account button at the header's right: signed out, its menu holds "Sign in", "Check for updates..."
# and "Settings...", so the third key stop opens the settings.
open_settings() {
  local id width
  id=$(window_of "$main")
  width=$(xdotool getwindowgeometry "$id" | awk '/Geometry/ {split($2, size, "x"); print size[1]}')
  focus "$main"
  xdotool mousemove --window "$id" $((width - 29)) 24 click 1
  [ -z "${1:-}" ] || shot "$1"
  xdotool key Down Down Down Return
  wait_for 60 "the settings window" has_window '^Settings$'
  wait_for 60 "the settings window's first frame" drawn '^Settings$'
}
# The window shows more than one flat colour.
drawn() {
  import -window "$(window_of "$1")" "$work/drawn.png" 2>/dev/null &&
    [ "$(convert "$work/drawn.png" -format '%[fx:standard_deviation>0.02]' info:)" = 1 ]
}
window_mean() {
  import -window "$(window_of "$main")" "$work/window.png"
  convert "$work/window.png" -format '%[fx:int(mean*1000)]' info:
}
settings_file="$XDG_DATA_HOME/Tarnwick/desktop.json"
light_mean=$(window_mean)
open_settings 01a-account-menu
shot 01b-settings
# The theme list is the second key stop; from System, Up chooses Dark; Enter saves.
xdotool key Tab Tab Up Return
wait_for 60 "the settings to close" no_window '^Settings$'
wait_for 60 "desktop.json to say Dark" has_file_text "$settings_file" '"theme": "Dark"'
dark_mean=$(window_mean)
[ "$dark_mean" -lt $((light_mean / 2)) ] || fail "the window did not turn dark ($light_mean, then $dark_mean)"
shot 01c-dark-theme
# The File menu in the dark theme, by a click on its title; after Escape a click opens it again.
xdotool mousemove --window "$(window_of "$main")" 20 24 click 1
shot 01c2-dark-file-menu
xdotool key Escape
xdotool click 1
shot 01c3-dark-file-menu-again
xdotool key Escape
xdotool mousemove --window "$(window_of "$main")" 600 400
open_settings
xdotool key Tab Tab Up Return
wait_for 60 "desktop.json to say Light" has_file_text "$settings_file" '"theme": "Light"'

# Help, About: the menu bar's File, then four menus to the right (Edit, Shell, View, Help), then
# its second item.
focus "$main"
xdotool mousemove --window "$(window_of "$main")" 20 24 click 1
xdotool key Right Right Right Right Down Down Return
wait_for 60 "the about window" has_window '^About Tarnwick Shell$'
shot 01d-about
focus '^About Tarnwick Shell$'
xdotool key Escape
wait_for 60 "the about window to close" no_window '^About Tarnwick Shell$'
focus "$main"

# A local terminal: a command runs in it, exit ends it, and the next key closes the tab.
xdotool key ctrl+shift+l
wait_for 60 "the local shell" has_shell
type_line "echo tw-\$((6*7)) > $work/marker; ls --color=always -d / $work"
wait_for 60 "the typed command to run" has_file_text "$work/marker" tw-42
shot 02-local-terminal
xdotool mousemove --window "$(window_of "$main")" 700 400 click 3
shot 02b-terminal-menu
xdotool key Escape
type_line "exit"
wait_for 60 "the shell to exit" no_shell
shot 03-local-ended
xdotool key x
shot 04-tab-closed

# Ctrl+Shift+W on an open tab asks; No keeps it.
xdotool key ctrl+shift+l
wait_for 60 "the local shell" has_shell
xdotool key ctrl+shift+w
wait_for 60 "the tab's close question" has_window "$question"
shot 05-close-tab-question
focus "$question"
xdotool key Escape
wait_for 60 "the question to go" no_window "$question"
has_shell || fail "answering No closed the tab"

# Cloud Shell while signed out ends with the reason and the sign-in hint.
focus "$main"
xdotool key ctrl+shift+b
wait_for 60 "the sign-in failure" log_has "sign in is needed"
shot 06-cloud-signed-out

# Saved commands, in a fresh local tab on show. Ctrl+Shift+N asks for one; Enter saves it.
commands_file="$XDG_DATA_HOME/Tarnwick/shell-desktop.json"
focus "$main"
xdotool key ctrl+shift+l
wait_for 60 "a second local shell" shell_count 2
xdotool key ctrl+shift+n
wait_for 60 "the command window" has_window '^Add command$'
wait_for 60 "the command window's first frame" drawn '^Add command$'
shot 07-add-command
focus '^Add command$'
xdotool type --delay 20 "echo tw-saved >> $work/runs"
xdotool key Return
wait_for 60 "the saved command" has_file_text "$commands_file" 'echo tw-saved'
wait_for 60 "the command window to close" no_window '^Add command$'
focus "$main"
wait_for 60 "the saved command in the side column" selected_row_shown
shot 08-command-listed

# A double-click pastes it into the tab without running it: what is typed next joins its line.
double_click_selected_row
xdotool type --delay 20 " pasted"
xdotool key Return
wait_for 60 "the pasted command to run with the typed word" has_file_text "$work/runs" '^tw-saved pasted$'
# Ctrl+Shift+R runs it.
focus "$main"
xdotool key ctrl+shift+r
wait_for 60 "the run command" runs_are "tw-saved pasted|tw-saved"
shot 09-command-run

# A command that looks secret asks first; Yes saves it.
xdotool key ctrl+shift+n
wait_for 60 "the command window" has_window '^Add command$'
wait_for 60 "the command window's first frame" drawn '^Add command$'
focus '^Add command$'
xdotool type --delay 20 "echo password=tw-hunter2"
xdotool key Return
wait_for 60 "the secret question" has_window "$question"
shot 10-secret-question
focus "$question"
# The button Tab reaches shows a mark before Space answers with it.
xdotool key shift+Tab
shot 10b-secret-question-yes-focused
xdotool key space
wait_for 60 "the secret command saved" has_file_text "$commands_file" 'tw-hunter2'

# Delete on the list asks; Yes removes the selected command.
focus "$main"
wait_for 60 "the secret command selected" selected_row_shown
click_selected_row
xdotool key Delete
wait_for 60 "the remove question" has_window "$question"
shot 11-remove-question
focus "$question"
xdotool key shift+Tab space
wait_for 60 "the command removed" no_file_text "$commands_file" 'tw-hunter2'
has_file_text "$commands_file" 'echo tw-saved' || fail "the other command went too"

# The assistant docks at the right (Ctrl+Shift+A); its header buttons sit at the dock's top right:
# Clear, Settings, Pop out.
dock_file="$XDG_DATA_HOME/Tarnwick/assistant-dock.txt"
main_width() { xdotool getwindowgeometry "$(window_of "$main")" | awk '/Geometry/ {split($2, size, "x"); print size[1]}'; }
panel_y=78
focus "$main"
xdotool key ctrl+shift+a
shot 12-assistant-docked
# Its settings window: OpenAI, a key and a model; Enter on the provider list saves.
width=$(main_width)
xdotool mousemove --window "$(window_of "$main")" $((width - 58)) $panel_y click 1
wait_for 60 "the assistant settings" has_window '^AI Assistant$'
wait_for 60 "the assistant settings' first frame" drawn '^AI Assistant$'
focus '^AI Assistant$'
shot 13-assistant-settings
ui_key="sk-ui-check-0123456789abcdef"
xdotool key Tab Down Tab
xdotool type --delay 20 "$ui_key"
xdotool key Tab
xdotool type --delay 20 "gpt-ui-check"
xdotool key shift+Tab shift+Tab Return
wait_for 60 "the assistant settings to close" no_window '^AI Assistant$'
wait_for 60 "assistant.json to name OpenAI" has_file_text "$XDG_DATA_HOME/Tarnwick/assistant.json" 'gpt-ui-check'
grep -qi openai "$XDG_DATA_HOME/Tarnwick/assistant.json" || fail "assistant.json does not name OpenAI"
! grep -rqs "$ui_key" "$HOME" || fail "the key was written to a file"
secret-tool lookup Product Tarnwick Kind "Saved secrets" | grep -q "$ui_key" || fail "the key is not in the keyring"
shot 14-assistant-set-up
# Dragging the dock's left edge 100 to the left widens it and keeps the width.
focus "$main"
xdotool mousemove --window "$(window_of "$main")" $((width - 398)) 300 mousedown 1
xdotool mousemove_relative --sync -- -50 0
xdotool mousemove_relative --sync -- -50 0
xdotool mouseup 1
wait_for 60 "the dock width file" has_file_text "$dock_file" '^500$'
# Pop out into a window of its own, then dock back by closing it.
xdotool mousemove --window "$(window_of "$main")" $((width - 26)) $panel_y click 1
wait_for 60 "the pop-out window" has_window '^Tarnwick AI Assistant$'
shot 15-assistant-popped-out
# Owned by the main window, so the window manager keeps it above it.
xprop -id "$(window_of '^Tarnwick AI Assistant$')" WM_TRANSIENT_FOR | grep -qi "window id # $(printf '0x%x' "$(window_of "$main")")" ||
  fail "the pop-out window is not owned by the main window: $(xprop -id "$(window_of '^Tarnwick AI Assistant$')" WM_TRANSIENT_FOR)"
python3 "$here/scripts/x-close-window.py" "$(window_of '^Tarnwick AI Assistant$')"
wait_for 60 "the pop-out window to close" no_window '^Tarnwick AI Assistant$'
shot 16-assistant-docked-back

# Closing the window with an open tab asks; Yes ends the program and its shells.
tabs_shells=$(shells)
python3 "$here/scripts/x-close-window.py" "$(window_of "$main")"
wait_for 60 "the window's close question" has_window "$question"
shot 17-close-window-question
focus "$question"
xdotool key shift+Tab space
wait_for 60 "the program to end" exited
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
for shell in $tabs_shells; do
  ! kill -0 "$shell" 2>/dev/null || fail "shell $shell outlived the program"
done
pid=

# After a restart the dock comes back at the kept width (its pop-out button where the width puts it).
"$program" >"$work/program.log" 2>&1 &
pid=$!
wait_for 120 "the main window again" has_window "$main"
focus "$main"
xdotool key ctrl+shift+a
shot 18-assistant-after-restart
[ "$(cat "$dock_file")" = 500 ] || fail "the dock width file changed"
xdotool mousemove --window "$(window_of "$main")" $(($(main_width) - 26)) $panel_y click 1
wait_for 60 "the pop-out window after the restart" has_window '^Tarnwick AI Assistant$'
python3 "$here/scripts/x-close-window.py" "$(window_of '^Tarnwick AI Assistant$')"
wait_for 60 "the pop-out window to close" no_window '^Tarnwick AI Assistant$'
python3 "$here/scripts/x-close-window.py" "$(window_of "$main")"
wait_for 60 "the program to end" exited
wait "$pid" || true
pid=

# Signed in, over fakes of the identity platform, Graph and Resource Manager: the account menu with
# the photo, and the side column with a long list of subscriptions and saved commands, in each theme.
[ -x "$with_fakes" ] || fail "no program over fakes at $with_fakes"
{
  printf '{\n  "commands": [\n'
  for n in 01 02 03 04 05 06 07 08 09 10 11; do
    printf '    { "name": "Resource groups %s", "command": "az group list --subscription contoso-%s --query \\"[?location==\x27westeurope\x27].{name:name, state:properties.provisioningState}\\" --output table" },\n' "$n" "$n"
  done
  printf '    { "name": null, "command": "kubectl get pods --all-namespaces --field-selector status.phase!=Running" }\n  ]\n}\n'
} >"$commands_file"
for theme in Light Dark; do
  printf '{\n  "theme": "%s"\n}\n' "$theme" >"$settings_file"
  "$with_fakes" >"$work/program.log" 2>&1 &
  pid=$!
  wait_for 120 "the signed-in main window" has_window "$main"
  wait_for 60 "the photo from the fake Graph" has_file_text "$work/program.log" 'ui-fakes: photo'
  wait_for 60 "the subscriptions from the fake Resource Manager" has_file_text "$work/program.log" 'ui-fakes: subscriptions'
  focus "$main"
  width=$(main_width)
  xdotool mousemove --window "$(window_of "$main")" $((width - 29)) 24 click 1
  shot "20-signed-in-account-menu-${theme,,}"
  xdotool key Escape
  xdotool mousemove --window "$(window_of "$main")" 600 400
  shot "21-signed-in-side-column-${theme,,}"
  python3 "$here/scripts/x-close-window.py" "$(window_of "$main")"
  wait_for 60 "the program over fakes to end" exited
  wait "$pid" || fail "the program over fakes ended with an error"
  pid=
done
echo "ui-check: passed"
