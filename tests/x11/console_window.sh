#!/bin/sh
# The console in a real window: the engine runs on generated data under a
# virtual X server, F12 opens the console, a typed "screenshot" writes a
# picture under shoot/, and a typed "exit" ends the run with status 0.
# Usage: console_window.sh <zarnix> <generated game folder>   (run under xvfb-run)
# Every step waits for what it brings (a log line, the console in the
# picture, a file, the end of the run), never for a set time; the waits have
# ceilings against a hang, far above a loaded machine's times.
set -eu
zarnix=$(realpath "$1") gamedata=$(realpath "$2")
work=$(mktemp -d /tmp/zarn-x11-XXXXXX)
trap 'kill "$pid" 2>/dev/null || true; wait 2>/dev/null; rm -rf "$work"' EXIT
cp -R "$gamedata" "$work/game"
cd "$work"
# The leak check's own tracer can crash as the windowed engine exits ("Tracer
# caught signal 11", status 1): this run checks the window, the other runs of
# the suite check for leaks.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
HOME=$work ZARN_USER_DIR=$work/user SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software \
    "$zarnix" --game-dir "$work/game" >"$work/out.txt" 2>&1 &
pid=$!

# The window can be made again while the engine starts, never after it says
# it is ready: wait for that line, then take the window that is shown.
i=0
while ! grep -q "Ready in" "$work/out.txt" 2>/dev/null && [ $i -lt 1500 ]; do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2; i=$((i + 1))
done
grep -q "Ready in" "$work/out.txt" || { echo "the engine never got ready"; cat "$work/out.txt"; exit 1; }
win=$(timeout 300 xdotool search --sync --onlyvisible --name '^Zarnholt' | head -n 1)
[ -n "$win" ] || { echo "no window"; cat "$work/out.txt"; exit 1; }
# The open console ends in a white line across the window at half its height
# (row 239 of 480), which nothing else the game shows draws.
console_shown() {
  timeout -s KILL 20 import -window "$win" "$work/grab.ppm" &&
    [ "$(convert "$work/grab.ppm" -crop 640x1+0+239 -format '%[fx:int(minima*255)]' info:)" = 255 ]
}
# Waits until the console is shown (yes) or not (no).
await_console() {
  i=0
  while [ $i -lt 1500 ]; do
    if console_shown; then [ "$1" = yes ] && return 0; else [ "$1" = no ] && return 0; fi
    sleep 0.2; i=$((i + 1))
  done
  echo "the console never became: $1"; cat "$work/out.txt"; exit 1
}
# The first launch plays the intro and starts a new game: its scene is there
# once the picture holds still for two seconds (the intro moves all the time).
# The console opens over it, in the game's colours.
i=0
timeout -s KILL 20 import -window "$win" "$work/before.ppm"
while :; do
  sleep 2   # the span over which the picture must hold still, not a wait for it
  timeout -s KILL 20 import -window "$win" "$work/now.ppm"
  moved=$(compare -metric AE "$work/before.ppm" "$work/now.ppm" null: 2>&1 | awk '{ printf "%d", $1 }')
  [ "$moved" -lt 3000 ] && break
  i=$((i + 1))
  [ $i -lt 150 ] || { echo "the picture never held still"; cat "$work/out.txt"; exit 1; }
  mv "$work/now.ppm" "$work/before.ppm"
done
# Typed text only reaches the window that has the keyboard focus.
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --window "$win" F12
await_console yes
xdotool type --window "$win" --delay 30 "screenshot"
xdotool key --window "$win" Return

i=0
shot() { ls "$work"/user/save/shoot/*.png 2>/dev/null | head -n 1; }
while [ -z "$(shot)" ] && [ $i -lt 1500 ]; do sleep 0.2; i=$((i + 1)); done
[ -n "$(shot)" ] || { echo "the typed command wrote no screenshot"; cat "$work/out.txt"; exit 1; }
# The picture is written whole under a passing name, then renamed: a .png
# that is there is complete.
identify "$(shot)" >/dev/null || { echo "the screenshot does not decode"; exit 1; }

# The screenshot closed the console: open it again for the last command.
await_console no
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --window "$win" F12
await_console yes

xdotool type --window "$win" --delay 30 "exit"
xdotool key --window "$win" Return
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 1500 ]; do sleep 0.2; i=$((i + 1)); done
if kill -0 "$pid" 2>/dev/null; then echo "typed exit did not end the run"; cat "$work/out.txt"; exit 1; fi
status=0; wait "$pid" || status=$?
[ $status -eq 0 ] || { echo "exit status $status"; cat "$work/out.txt"; exit 1; }
echo "console in a real window: ok"
