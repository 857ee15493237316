#!/usr/bin/env bash
# Formats the tree's C++ sources with clang-format and the house style in
# .clang-format.
#   scripts/format.sh            rewrite every file that differs
#   scripts/format.sh --check    list the files that differ; exit 1 if any
#   scripts/format.sh [--check] FILE...   only these files
# The files are the tracked (and new, not ignored) *.cpp and *.h outside the
# excluded paths below; build folders are never looked at.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# Not ours to format: templates filled in at configure time and anything
# written by a tool. (None of the tree's C++ sources is third-party text.)
excluded='^(build[^/]*|fuzz-build[^/]*|firmware/blobs)/|\.in$'

check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi

format=${CLANG_FORMAT:-}
if [ -z "$format" ]; then
    for candidate in clang-format-14 clang-format; do
        if command -v "$candidate" >/dev/null; then
            format=$candidate
            break
        fi
    done
fi
if [ -z "$format" ]; then
    echo "format: clang-format is not installed (scripts/setup.sh installs it)" >&2
    exit 2
fi

files=()
if [ $# -gt 0 ]; then
    files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | grep -Ev "$excluded" || true)
else
    mapfile -t files < <(find . -type d \( -name 'build*' -o -name 'fuzz-build*' -o -name .git \) -prune -o \
                             -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' |
                             grep -Ev "$excluded" | sort)
fi
[ ${#files[@]} -gt 0 ] || exit 0

if [ $check -eq 0 ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -r -n 16 -P "$(nproc)" "$format" -i --style=file
    exit 0
fi

mapfile -t differ < <(printf '%s\0' "${files[@]}" |
    xargs -0 -r -n 16 -P "$(nproc)" sh -c 'for f; do [ ! -f "$f" ] || "$0" --style=file "$f" | cmp -s - "$f" || echo "$f"; done' "$format" |
    sort)
if [ ${#differ[@]} -gt 0 ]; then
    printf '%s\n' "${differ[@]}"
    echo "format: ${#differ[@]} file(s) differ from .clang-format; run scripts/format.sh to rewrite them" >&2
    exit 1
fi
