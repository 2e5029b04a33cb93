#!/usr/bin/env bash
# Fresh machine to test results: installs the packages, builds everything, runs every test.
# scripts/test.sh [cmake options...]: the options go to the build (CI turns KALVORIS_WERROR on).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" build "$@"
ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)" --timeout 600
