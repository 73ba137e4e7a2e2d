#!/usr/bin/env bash
# Builds Vexlor and starts the workbench.
# Usage: scripts/start.sh [glut options]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=Release -DVEXLOR_BUILD_TESTS=OFF >/dev/null
cmake --build build/app -j "$(nproc)"
if [[ -x build/app/app/vexlor ]]; then
    exec build/app/app/vexlor "$@"
fi
echo "Built the mesh library, the alignment engine, the filter objects and the workbench's pieces (panel toolkit, dialogs, camera); the workbench program itself is not part of this build yet."
