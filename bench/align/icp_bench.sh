#!/bin/bash
# Side-by-side alignment benchmark: our runs (icp_bench), then Open3D on the
# same meshes and starting poses, printed as one table.
# Usage: bench/align/icp_bench.sh [BUILD_DIR] [open3d_icp.py options]
# BUILD_DIR holds a Release build with -DVEXLOR_BUILD_BENCHMARKS=ON (default:
# build).  VEXLOR_SHARED_DATA names the data folder when it is not
# ../shared/data beside the sources.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
shift || true
cases=$(mktemp -d /tmp/icp_bench_cases.XXXXXX)
trap 'rm -rf "$cases"' EXIT
echo "== ours (icp_bench) =="
"$build/bench/icp_bench" "$cases"
echo
echo "== side by side (Open3D $(/usr/bin/python3 -c 'import open3d; print(open3d.__version__)'), $(nproc) cores) =="
/usr/bin/python3 "$here/open3d_icp.py" "$cases" "$@"
