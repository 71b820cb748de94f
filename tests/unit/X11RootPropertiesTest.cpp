// The plain X root's saved background: the text a root property is kept as, Xlib's buffers, and
// the check of a kept file before a restore writes anything. No display needed.
#include "platform/linux/X11RootProperties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::RawProperty;

// Checks the path of a root property without an X server: Xlib's buffer becomes a list of items,
// the items become a line of text, and the text becomes a property or a restore plan again.
// RawProperty, made of type name, format in bits and items, is the form in the middle. Bytes
// supplies the buffers by copying items as they lie in memory, so the expected data follows the
// byte order and type sizes of the machine running the test.
template <typename Item> std::vector<unsigned char> Bytes(const std::vector<Item>& items)
{
    std::vector<unsigned char> bytes(items.size() * sizeof(Item));
    std::memcpy(bytes.data(), items.data(), bytes.size());
    return bytes;
}

TEST(X11RootPropertiesTest, AValueIsKeptAsItsTypeFormatAndHexItems)
{
    // The format sets the digits of an item, four bits to a digit: at 16 bits 0x7 is written 0007,
    // at 8 bits 0x0a is written 0a. A property without items keeps its type and format, with no
    // trailing space.
    const struct {
        RawProperty raw;
        const char* text;
    } cases[] = {
        { { "PIXMAP", 32, { 0x123456 } }, "PIXMAP 32 00123456" },
        { { "PIXMAP", 32, { 0xffffffff, 0 } }, "PIXMAP 32 ffffffff 00000000" },
        { { "CARDINAL", 16, { 0xbeef, 0x7 } }, "CARDINAL 16 beef 0007" },
        { { "STRING", 8, { 0x41, 0x0a } }, "STRING 8 41 0a" },
        { { "PIXMAP", 32, {} }, "PIXMAP 32" },
    };
    // The same table is read in both directions, so a change to the written form must be matched
    // in the parser.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::FormatRawProperty(c.raw), c.text);
        EXPECT_EQ(platform::ParseRawProperty(c.text), c.raw);
    }
}

TEST(X11RootPropertiesTest, ReadingAcceptsShortAndUpperCaseItems)
{
    // The parser is looser than the writer: leading zeros may be missing, letters may be upper
    // case, and two spaces separate items as one does. ffff is the largest item that 16 bits can
    // hold.
    const struct {
        const char* text;
        RawProperty raw;
    } cases[] = {
        { "PIXMAP 32 ABCDEF", { "PIXMAP", 32, { 0xabcdef } } },
        { "STRING 8 1  ff", { "STRING", 8, { 0x1, 0xff } } },
        { "CARDINAL 16 ffff", { "CARDINAL", 16, { 0xffff } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::ParseRawProperty(c.text), c.raw);
    }
}

TEST(X11RootPropertiesTest, ReadingRefusesWhatWritingCouldNotHaveMade)
{
    // The formats 24 and 0 are refused, as are signs and 0x prefixes. The last three texts are too
    // wide for their format: nine digits where 32 bits hold eight, 1ff (511) above 255, and 10000
    // (65536) above 65535.
    for (const char* text :
        { "", "PIXMAP", "PIXMAP x 01", "PIXMAP 24 01", "PIXMAP 0", "PIXMAP 32 zz", "PIXMAP 32 0x12",
            "PIXMAP 32 -1", "PIXMAP 32 123456789", "PIXMAP 8 1ff", "CARDINAL 16 10000" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(platform::ParseRawProperty(text), std::nullopt);
    }
}

TEST(X11RootPropertiesTest, XlibBuffersHoldLongsForThirtyTwoBitItems)
{
    // Xlib sign-extends a 32-bit item into its long: only the low 32 bits are the item.
    const std::vector<unsigned char> longs = Bytes<long>({ 0x123456, -1 });
    // Where long has 64 bits, the -1 in the buffer is eight bytes of ff, yet the item must come
    // out as 0xffffffff.
    EXPECT_EQ(platform::ItemsOfXlibData(longs.data(), 32, 2),
        (std::vector<unsigned long> { 0x123456, 0xffffffff }));
    const std::vector<unsigned char> shorts = Bytes<unsigned short>({ 0xbeef, 0x7 });
    EXPECT_EQ(platform::ItemsOfXlibData(shorts.data(), 16, 2),
        (std::vector<unsigned long> { 0xbeef, 0x7 }));
    const std::vector<unsigned char> chars { 0x41, 0x00, 0xff };
    EXPECT_EQ(platform::ItemsOfXlibData(chars.data(), 8, 3),
        (std::vector<unsigned long> { 0x41, 0x00, 0xff }));
    // No items may come with a null buffer; the result is an empty list.
    EXPECT_EQ(platform::ItemsOfXlibData(nullptr, 32, 0), std::vector<unsigned long> {});

    // The way back does not extend the sign: with a 64-bit long, 0xffffffff is stored with its
    // upper half zero.
    EXPECT_EQ(platform::XlibDataOf({ "PIXMAP", 32, { 0xffffffff, 0x123456 } }),
        Bytes<long>({ 0xffffffffL, 0x123456 }));
    EXPECT_EQ(
        platform::XlibDataOf({ "CARDINAL", 16, { 0xbeef } }), Bytes<unsigned short>({ 0xbeef }));
    EXPECT_EQ(platform::XlibDataOf({ "STRING", 8, { 0x41, 0x0a } }),
        (std::vector<unsigned char> { 0x41, 0x0a }));
}

TEST(X11RootPropertiesTest, ARestoreIsCheckedWholeBeforeAnythingIsWritten)
{
    using Writes = std::vector<platform::RootPropertyWrite>;
    // An empty saved text means the property was not set and is planned as nullopt, while a
    // missing entry plans no write. In the case of the later damaged value the first entry is
    // good, but the expected writes are still empty, so one bad entry drops the whole plan.
    const struct {
        const char* name;
        platform::SavedDesktop saved;
        Writes writes;
        const char* error;
    } cases[] = {
        { "both properties, one not set",
            { "x11", { { "_XROOTPMAP_ID", "PIXMAP 32 00123456" }, { "ESETROOT_PMAP_ID", "" } } },
            { { "_XROOTPMAP_ID", RawProperty { "PIXMAP", 32, { 0x123456 } } },
                { "ESETROOT_PMAP_ID", std::nullopt } },
            "" },
        { "nothing kept", { "x11", {} }, {}, "" },
        { "another desktop's settings", { "gnome", { { "_XROOTPMAP_ID", "" } } }, {},
            "the saved background is of the desktop \"gnome\", not of plain X" },
        { "a property of no background", { "x11", { { "WM_NAME", "STRING 8 41" } } }, {},
            "the saved background names an unknown root property \"WM_NAME\"" },
        { "a later damaged value",
            { "x11", { { "_XROOTPMAP_ID", "" }, { "ESETROOT_PMAP_ID", "PIXMAP" } } }, {},
            "the saved value of the root property ESETROOT_PMAP_ID is damaged" },
        { "an item too wide", { "x11", { { "_XROOTPMAP_ID", "PIXMAP 8 1ff" } } }, {},
            "the saved value of the root property _XROOTPMAP_ID is damaged" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::RootRestore plan = platform::PlanRootRestore(c.saved);
        EXPECT_EQ(plan.writes, c.writes);
        EXPECT_EQ(plan.error, c.error);
    }
}

} // namespace
