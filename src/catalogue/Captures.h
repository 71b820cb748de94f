#pragma once

#include "platform/Browser.h"

namespace catalogue {

// True when both pictures have the same size and not a single pixel differs. The comparison
// stops at the first difference, so a moving picture costs little.
bool SamePicture(const platform::Picture24& a, const platform::Picture24& b);

} // namespace catalogue
