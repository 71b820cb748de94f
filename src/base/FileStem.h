#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace downloads {

// Longest stem in bytes: Linux refuses names over 255 bytes, and the files of an entry add a
// suffix (".part", ".mp3", ".tdi") to the stem.
inline constexpr std::size_t kMaxStemBytes = 200;

// The file-name stem of an outside name (an entry name, a stream caption). Every file name and
// converter command line built from such a name goes through here, so one entry always names
// the same files. Deterministic, and a name that is already safe comes back unchanged:
// - "/", "\\", the characters Windows file names refuse (< > : " | ? *), control characters
//   (C0, DEL and C1) and bytes that are not UTF-8 each become "_";
// - an empty name, "." and ".." become "_", "_" and "__";
// - the result is cut to kMaxStemBytes at a character boundary.
// FileStem(FileStem(x)) == FileStem(x). Two names can share a stem ("a/b" and "a_b").
std::string FileStem(std::string_view name);

} // namespace downloads
