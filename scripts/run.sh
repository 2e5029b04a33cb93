#!/usr/bin/env bash
# Fresh machine to a running Kalvoris: installs the packages, builds everything, starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" build
if [ -x "$root/build/bin/kalvoris" ]; then
  exec "$root/build/bin/kalvoris" "$@"
fi
echo "Kalvoris is built in build/bin; its main window is not part of this build yet."
