#!/usr/bin/env bash
# Installs every Debian package the build, the program, the tests (the
# package checks among them) and the benchmarks need. Safe to run again: it
# does nothing when all are present.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    libwxgtk3.2-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev srecord binutils
    clang clang-format libclang-rt-14-dev
    xvfb xauth x11-utils imagemagick fonts-dejavu-core libxtst-dev
    dpkg-dev desktop-file-utils appstream lintian man-db libglib2.0-bin procps
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: run this script as root (or with sudo) to install them" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
