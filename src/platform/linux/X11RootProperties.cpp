/*
 * Turns window property values between three forms, the items of a RawProperty, text for saving
 * and the buffers Xlib exchanges, and plans the restore of a plain X root's background.
 * ParseRawProperty undoes FormatRawProperty, and XlibDataOf builds the layout that ItemsOfXlibData
 * takes apart. PlanRootRestore parses the saved texts into a list of writes without calling X, so
 * a refusal comes before the root is touched.
 */
#include "platform/linux/X11RootProperties.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>

namespace platform {

bool IsRootPixmapProperty(const std::string& name)
{
    return std::find(kRootPixmapProperties.begin(), kRootPixmapProperties.end(), name)
        != kRootPixmapProperties.end();
}

std::string FormatRawProperty(const RawProperty& raw)
{
    std::string value = raw.type + " " + std::to_string(raw.format);
    for (const unsigned long item : raw.items) {
        value += ' ';
        // Takes the nibbles from the highest down: format 16 starts at digit 3, so item 0x2a gives
        // "002a".
        for (int digit = raw.format / 4 - 1; digit >= 0; --digit) {
            value += "0123456789abcdef"[(item >> (4 * digit)) & 0xf];
        }
    }
    return value;
}

std::optional<RawProperty> ParseRawProperty(const std::string& text)
{
    std::istringstream in(text);
    RawProperty raw;
    if (!(in >> raw.type >> raw.format)
        || (raw.format != 8 && raw.format != 16 && raw.format != 32)) {
        return std::nullopt;
    }
    // Format 8 gives a limit of 255, so "1ff" (511) is refused below. 32 has its own branch
    // because a shift by 32 is undefined where long has 32 bits.
    const unsigned long limit = raw.format == 32 ? 0xffffffffUL : (1UL << raw.format) - 1;
    std::string word;
    while (in >> word) {
        // Must come before std::stoul, which throws on text that is no number or is too large;
        // eight hex digits fit any unsigned long.
        if (word.size() > 8
            || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return std::nullopt;
        }
        const unsigned long item = std::stoul(word, nullptr, 16);
        if (item > limit) {
            return std::nullopt;
        }
        raw.items.push_back(item);
    }
    return raw;
}

namespace {

template <typename Item>
std::vector<unsigned long> ItemsAs(
    const unsigned char* data, unsigned long count, unsigned long mask)
{
    std::vector<unsigned long> items;
    items.reserve(count);
    for (unsigned long i = 0; i < count; ++i) {
        Item item {};
        // Copied as bytes, since data carries no promise of being aligned for Item.
        std::memcpy(&item, data + i * sizeof(Item), sizeof(Item));
        // Where long has 64 bits the mask drops the upper half: 0xffffffff80000000 becomes
        // 0x80000000.
        items.push_back(static_cast<unsigned long>(item) & mask);
    }
    return items;
}

template <typename Item> std::vector<unsigned char> DataAs(const std::vector<unsigned long>& items)
{
    std::vector<unsigned char> data(items.size() * sizeof(Item));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto item = static_cast<Item>(items[i]);
        std::memcpy(data.data() + i * sizeof(Item), &item, sizeof(Item));
    }
    return data;
}

} // namespace

std::vector<unsigned long> ItemsOfXlibData(
    const unsigned char* data, int format, unsigned long count)
{
    if (format == 32) {
        // Xlib hands 32-bit items back as longs.
        return ItemsAs<unsigned long>(data, count, 0xffffffffUL);
    }
    if (format == 16) {
        return ItemsAs<unsigned short>(data, count, 0xffffUL);
    }
    return ItemsAs<unsigned char>(data, count, 0xffUL);
}

std::vector<unsigned char> XlibDataOf(const RawProperty& raw)
{
    if (raw.format == 32) {
        // Xlib takes 32-bit items as longs.
        return DataAs<long>(raw.items);
    }
    if (raw.format == 16) {
        return DataAs<unsigned short>(raw.items);
    }
    return DataAs<unsigned char>(raw.items);
}

RootRestore PlanRootRestore(const SavedDesktop& saved)
{
    RootRestore plan;
    if (saved.kind != kX11RootKind) {
        plan.error
            = "the saved background is of the desktop \"" + saved.kind + "\", not of plain X";
        return plan;
    }
    for (const auto& [name, value] : saved.values) {
        if (!IsRootPixmapProperty(name)) {
            // Returns a fresh RootRestore, so writes already planned for earlier properties are
            // dropped.
            return { {}, "the saved background names an unknown root property \"" + name + "\"" };
        }
        std::optional<RawProperty> raw;
        // An empty value skips the parser, which would refuse it for lacking a type and format;
        // raw stays unset.
        if (!value.empty()) {
            raw = ParseRawProperty(value);
            if (!raw) {
                return { {}, "the saved value of the root property " + name + " is damaged" };
            }
        }
        plan.writes.push_back({ name, std::move(raw) });
    }
    return plan;
}

} // namespace platform
