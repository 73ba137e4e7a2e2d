#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing.
# Usage: scripts/setup.sh [--bench]
set -euo pipefail

packages=(cmake g++ make clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev
          freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri xvfb xauth zenity
          libxtst-dev)
if [[ "${1:-}" == "--bench" ]]; then
    # Peers we measure against; never linked into the product.
    packages+=(libbenchmark-dev libassimp-dev libnanoflann-dev python3-open3d)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
