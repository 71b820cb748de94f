#!/bin/sh
# The swap script, as the update folder delivers it: Zintaro starts it from its program folder
# once it has fetched and verified Zintaro.ex_, and then closes. It waits until the
# single-instance lock is free (the program has ended), moves Zintaro.ex_ over Zintaro, makes
# it executable and starts it.
set -eu
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    lock_dir=$XDG_RUNTIME_DIR
elif [ -d "/run/user/$(id -u)" ]; then
    lock_dir=/run/user/$(id -u)
else
    lock_dir=${XDG_CACHE_HOME:-$HOME/.cache}/zintaro
fi
lock=$lock_dir/Zintaro.lock
if [ -e "$lock" ]; then
    flock -w 120 "$lock" true
fi
mv -f Zintaro.ex_ Zintaro
chmod +x Zintaro
exec ./Zintaro
