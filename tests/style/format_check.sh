#!/usr/bin/env bash
# Every C++ file of the repository is as clang-format leaves it (the Debian 12 version, which
# the set-up installs: other versions format a few constructs differently).
set -euo pipefail
cd "$1"
formatter=$(command -v clang-format-14 || true)
[ -n "$formatter" ] || { echo "clang-format-14 is missing"; exit 1; }
git ls-files -z '*.cpp' '*.h' | xargs -0 "$formatter" --dry-run --Werror
echo "formatting: ok"
