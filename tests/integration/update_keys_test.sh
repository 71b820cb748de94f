#!/usr/bin/env bash
# The run command's update key: made on first use (the secret private to the user), reused on
# the next; the update folder signed with it passes the check with its public half. And an
# install of a build that carries the repository's test key is refused.
set -euo pipefail

source_dir=$1
build_dir=$2
sign_tool=$3
source "$source_dir/scripts/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

public=$(machine_update_key "$sign_tool" "$work/key")
[ "$public" = "$work/key/update.public" ] || fail "unexpected public key path: $public"
[ "$(stat -c %a "$work/key/update.secret")" = 600 ] || fail "the secret is not mode 0600"
first=$(cat "$work/key/update.public" "$work/key/update.secret")
machine_update_key "$sign_tool" "$work/key" >/dev/null
[ "$(cat "$work/key/update.public" "$work/key/update.secret")" = "$first" ] \
    || fail "a second use made a new pair"
grep -qxf "$source_dir/keys/test-update-signing.public" "$work/key/update.public" \
    && fail "the machine's key is the test key"
echo "first use makes the pair, the second reuses it: ok"

mkdir -p "$work/updates/sub"
printf 'one' > "$work/updates/a.txt"
printf 'two' > "$work/updates/sub/b.txt"
sign_update_folder "$sign_tool" "$work/key/update.secret" "$work/updates"
for file in a.txt sub/b.txt; do
    "$sign_tool" verify "$public" "$work/updates/$file" "$file" >/dev/null \
        || fail "$file is not signed for its name"
done
"$sign_tool" verify-list "$public" "$work/updates/files.php" >/dev/null || fail "no signed list"
[ "$(tr -d '\r' < "$work/updates/files.php")" = "$(printf 'a.txt#3\nsub/b.txt#3')" ] \
    || fail "the list is not the folder's: $(cat "$work/updates/files.php")"
echo "the update folder is signed with the machine's key: ok"

if cmake --install "$build_dir" --prefix "$work/installed" > "$work/install.log" 2>&1; then
    fail "a build with the test key was installed"
fi
grep -q "TEST update key" "$work/install.log" || { cat "$work/install.log"; fail "no reason given"; }
[ -z "$(find "$work/installed" -type f 2>/dev/null)" ] || fail "files were installed"
echo "an install with the test key is refused: ok"
