#pragma once

#include "platform/Desktop.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// What a plain X root's background settings are saved as and put back from, kept apart from the
// X calls so that it is checked without a display. No Xlib header: a property's items are plain
// numbers, and Xlib's buffers plain bytes.
namespace platform {

// The kind of desktop a plain X root's saved settings carry.
inline constexpr const char* kX11RootKind = "x11";

// The root pixmap convention's properties, which programs that draw a transparent background
// read: kept exactly as they were.
inline constexpr std::array<const char*, 2> kRootPixmapProperties { "_XROOTPMAP_ID",
    "ESETROOT_PMAP_ID" };

bool IsRootPixmapProperty(const std::string& name);

// A window property's value: its type's name, its format (8, 16 or 32 bits an item) and items.
struct RawProperty {
    std::string type;
    int format = 0;
    std::vector<unsigned long> items;
    bool operator==(const RawProperty&) const = default;
};

// The value as saved: the type's name, the format, then each item in hex, as many digits as the
// format has nibbles ("PIXMAP 32 00123456").
std::string FormatRawProperty(const RawProperty& raw);

// The reverse of FormatRawProperty; nothing for text it could not have written (a format other
// than 8, 16 or 32, an item that is not hex or does not fit the format).
std::optional<RawProperty> ParseRawProperty(const std::string& text);

// The items of a buffer as XGetWindowProperty hands it back: bytes, shorts, or longs for a
// format of 32 (of which only the low 32 bits are the item's).
std::vector<unsigned long> ItemsOfXlibData(
    const unsigned char* data, int format, unsigned long count);

// The buffer XChangeProperty takes for the property's items, laid out as above.
std::vector<unsigned char> XlibDataOf(const RawProperty& raw);

// One write of a restore: the property's saved value, or nothing when it was not set and is
// deleted.
struct RootPropertyWrite {
    std::string name;
    std::optional<RawProperty> value;
    bool operator==(const RootPropertyWrite&) const = default;
};

struct RootRestore {
    std::vector<RootPropertyWrite> writes;
    // Why nothing may be written; "" when the writes are the whole restore.
    std::string error;
};

// Checks saved settings whole before anything is written: another desktop's settings, a
// property other than the convention's two, or a damaged value refuse the whole restore.
[[nodiscard]] RootRestore PlanRootRestore(const SavedDesktop& saved);

} // namespace platform
