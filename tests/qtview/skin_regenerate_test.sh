#!/usr/bin/env bash
# Draws the skin afresh into a temporary folder and compares it byte for byte with the files
# in the tree: the script must reproduce every picture, and the tree hold no other.
set -euo pipefail
python=$1
root=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$python" "$root/tools/skin/make_skin.py" "$out/skin" "$out/data"
status=0
for f in "$out"/skin/*; do
    name=$(basename "$f")
    cmp "$f" "$root/src/qtview/resources/skin/$name" || status=1
done
for f in "$root"/src/qtview/resources/skin/*; do
    name=$(basename "$f")
    [ "$name" = manifest.txt ] && continue
    [ -e "$out/skin/$name" ] || { echo "$name is not drawn by the script"; status=1; }
done
cmp "$out/data/Back.jpg" "$root/data/Back.jpg" || status=1
exit $status
