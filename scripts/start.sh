#!/usr/bin/env bash
# Builds Vexlor and starts the workbench in the folder this was run from, so
# that its dialogs open among your files and the pose dump "prueba.xf"
# lands there.  The sample experiment is written to build/app/sample.
# Usage: scripts/start.sh [glut options]
set -euo pipefail
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# What the build says goes to standard error, so that standard output is
# the workbench's own: start.sh | head -1 must not end the build.
exec 3>&1 1>&2
scripts/setup.sh
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=Release -DVEXLOR_BUILD_TESTS=OFF >/dev/null
cmake --build build/app -j "$(nproc)" --target vexlor
cmake --build build/app --target vexlor_sample_experiment >/dev/null
cd "$here"
exec 1>&3 3>&-
exec "$root/build/app/app/vexlor" "$@"
