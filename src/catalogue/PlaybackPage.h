#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace catalogue {

// The player kinds of an address.
enum StreamType { kWindowsMedia = 1, kRealAudio = 2, kFlash = 3 };

// The one-line page that embeds the player of the given type with the address as its source;
// nullopt for a type that has no player.
std::optional<std::string> BuildPlaybackPage(int type, std::string_view address);

// The address as a double-quoted attribute value: & " < > become character references.
std::string EscapeAttribute(std::string_view address);

// An address on the video site (its base compared over the base's length, letter case
// counting) gets the quality suffix; any other address stays as it is.
std::string WithQualitySuffix(
    std::string_view address, std::string_view videoSiteBase, std::string_view qualitySuffix);

inline constexpr std::string_view kHighQualitySuffix = "&ap=%2526fmt%3D18";

} // namespace catalogue
