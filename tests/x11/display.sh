#!/bin/sh
# Runs a command on the X display of the environment (scripts/test starts a
# private one when there is none), or under xvfb-run when no display is set.
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
command -v xvfb-run >/dev/null 2>&1 || { echo "[  SKIPPED ] no X display and no xvfb-run"; exit 0; }
exec xvfb-run -a "$@"
