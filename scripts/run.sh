#!/usr/bin/env bash
# Fresh machine to a running Kalvoris: installs the packages, builds everything, starts it.
# When the next start would have no project (no recent one, no last one that exists), it first
# sets up the demo (scripts/demo.sh): a project of two QUIK legs fed by the simulated QUIK
# terminal. Whenever the demo may be the
# project in use (the last project, or one the start dialog offers), the terminal runs beside
# Kalvoris and is stopped when Kalvoris ends; it feeds Kalvoris only when Kalvoris started on the
# demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" build
bin="$root/build/bin"
if [ ! -x "$bin/kalvoris" ]; then
  echo "Kalvoris is built in build/bin; its main window is not part of this build yet."
  exit 0
fi
source "$root/scripts/demo.sh"
if demo_prepare "$bin"; then
  demo_start_terminal "$bin"
  trap 'demo_stop_terminal' EXIT
  "$bin/kalvoris" "$@"
else
  exec "$bin/kalvoris" "$@"
fi
