#!/usr/bin/env bash
# The program logic includes the C++ standard library, its own headers and the few portable
# libraries named below only: no OS header (<unistd.h>, <sys/...>), no Qt header and nothing
# from platform/linux or the view. The build already refuses platform/linux and Qt there; OS
# headers are on every include path, so this check is what refuses them. Given a folder, it
# checks that folder's tree instead (the test of the check itself).
set -euo pipefail
root=$1
cd "$root"

standard=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
ctime cuchar cwchar cwctype deque exception execution expected filesystem format forward_list
fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread
tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant
vector version "
standard=" $(echo $standard) "
# Portable libraries the logic may use besides: expat for the XML playlists, nlohmann's JSON
# library for the radio directory's answers.
libraries=" expat.h nlohmann/json.hpp "

folders=()
for folder in src/base src/app src/catalogue src/ui src/downloads src/recording src/options \
    src/update src/desktop src/directory; do
    [ -d "$folder" ] && folders+=("$folder")
done
# The seams' own headers belong to the core too; their Linux implementations do not.
shopt -s nullglob
seams=(src/platform/*.h src/platform/*.cpp)

bad=0
while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    text=${rest#*:}
    if [[ $text =~ \#[[:space:]]*include[[:space:]]*\<([^\>]*)\> ]]; then
        name=${BASH_REMATCH[1]}
        if [[ $standard != *" $name "* && $libraries != *" $name "* ]]; then
            echo "$file:$line: <$name> is not a C++ standard header"
            bad=1
        fi
    elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
        name=${BASH_REMATCH[1]}
        if [[ $name == *..* || $name == /* || $name == platform/linux/* || $name == qtview/* ]]; then
            echo "$file:$line: \"$name\" is outside the core"
            bad=1
        fi
    else
        echo "$file:$line: an include the check cannot read: $text"
        bad=1
    fi
done < <(grep -rnH --include='*.h' --include='*.cpp' --include='*.in' -E '^[[:space:]]*#[[:space:]]*include' \
    "${folders[@]}" "${seams[@]}" || true)

[ "$bad" -eq 0 ] || { echo "the core includes what it must not"; exit 1; }
echo "core includes: ok"
