#!/bin/sh
# Runs a command on an X display of its own: a private Xvfb started for it and
# stopped after it, so that windows of tests running side by side never take
# each other's keyboard focus. Without Xvfb the display of the environment is
# used, one test at a time (a lock per display); with neither, the test skips.
if command -v Xvfb >/dev/null 2>&1; then
  number_file=$(mktemp)
  xvfb=
  trap 'if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi; rm -f "$number_file"' EXIT
  # Xvfb picks a free display number itself and writes it to the descriptor.
  # Servers started side by side can pick the same number, and the later one
  # ends: it is started again, a few times.
  for attempt in 1 2 3 4 5; do
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
    xvfb=$!
    i=0
    while [ ! -s "$number_file" ] && kill -0 "$xvfb" 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
    [ -s "$number_file" ] && break
    kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; xvfb=
  done
  if [ -s "$number_file" ]; then
    DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
    export DISPLAY
    unset XAUTHORITY
    "$@"
    exit $?
  fi
  echo "-- no private X display could be started" >&2
fi
if [ -n "${DISPLAY:-}" ]; then
  if command -v flock >/dev/null 2>&1; then
    exec flock "${TMPDIR:-/tmp}/zarn-x11-display$(echo "$DISPLAY" | tr -c '[:alnum:]' _).lock" "$@"
  fi
  exec "$@"
fi
echo "[  SKIPPED ] no X display and no Xvfb"
exit 0
