#pragma once

#include <string_view>

namespace server {

// The page the program's player area shows while nothing plays. It is entirely
// self-contained (no fonts, scripts or pictures fetched from anywhere), dark to sit in
// the black skinned frame, and scales from about 350 x 280 to 640 x 500 pixels.
std::string_view IdlePageHtml();

} // namespace server
