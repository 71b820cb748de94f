#include "base/LanguageLines.h"
#include "fakes/FakeSeams.h"

#include <gtest/gtest.h>

namespace {

const app::Lines& Shipped()
{
    return app::LanguageLines::ShippedEnglish();
}

TEST(LanguageLines, FileNameIsFolderPlusNameAsWrittenPlusTlf)
{
    fakes::FakeFiles files;
    files.files["/p/Deutsch.tlf"] = "x\r\nDeutsch online\r\n";
    files.files["/p/DEUTSCH.tlf"] = "x\r\nLAUT\r\n";
    app::LanguageLines lang;
    lang.Load(files, "/p/", "Deutsch");
    EXPECT_EQ(lang.Text(1), "Deutsch online");
    // Loading again on the same object replaces both the file name and the lines of the first
    // load.
    lang.Load(files, "/p/", "DEUTSCH");
    EXPECT_EQ(lang.FileName(), "/p/DEUTSCH.tlf");
    EXPECT_EQ(lang.Text(1), "LAUT");
}

TEST(LanguageLines, WithoutTheExactNameAFileDifferingInLetterCaseIsTaken)
{
    fakes::FakeFiles files;
    files.files["/p/Deutsch.tlf"] = "x\r\nDeutsch online\r\n";
    // Spelled exactly like the second name tried, but in a subfolder, which the search must not
    // enter.
    files.files["/p/sub/deutsch.tlf"] = "x\r\nelsewhere\r\n";
    app::LanguageLines lang;
    for (const char* name : { "DEUTSCH", "deutsch", "dEuTsCh" }) {
        lang.Load(files, "/p/", name);
        EXPECT_EQ(lang.FileName(), "/p/Deutsch.tlf") << name;
        EXPECT_EQ(lang.Text(1), "Deutsch online") << name;
    }
    // The extension is matched without regard to case too. 'T' sorts before 't', so this file
    // comes first.
    files.files["/p/Deutsch.TLF"] = "x\r\nupper\r\n";
    lang.Load(files, "/p/", "deutsch");
    EXPECT_EQ(lang.FileName(), "/p/Deutsch.TLF") << "of two matches, the first in sorted order";

    lang.Load(files, "/p/", "Klingon");
    // With no match at all, the name is still the one built from the request.
    EXPECT_EQ(lang.FileName(), "/p/Klingon.tlf");
}

// What each kind of damage leaves of a file: its usable lines, and the shipped English text for
// the rest.
struct Damage {
    // Absent puts no file in the folder; Unreadable puts one there that is listed but cannot be
    // read.
    enum class File { Present, Absent, Unreadable };
    const char* name;
    std::string bytes;
    File file = File::Present;
};

// GoogleTest finds this by its name and argument, and prints the case name instead of the raw
// bytes.
void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

class DamagedLanguageFile : public testing::TestWithParam<Damage> { };

TEST_P(DamagedLanguageFile, MissingAndUnusableLinesFallBackToTheShippedEnglish)
{
    fakes::FakeFiles files;
    if (GetParam().file != Damage::File::Absent) {
        files.files["/p/Short.tlf"] = GetParam().bytes;
    }
    if (GetParam().file == Damage::File::Unreadable) {
        files.unreadable.insert("/p/Short.tlf");
    }
    app::LanguageLines lang;
    lang.Load(files, "/p/", "Short");

    // Line 4 is missing, cut off or damaged in every case: never the German design text.
    EXPECT_EQ(lang.Text(4, "Optionen"), Shipped()[4]);
    EXPECT_EQ(lang.Text(53, "Aufnahme"), Shipped()[53]);
    EXPECT_EQ(lang.Text(11), Shipped()[11]);
    // Keeps the comparison above from passing with two empty strings.
    EXPECT_FALSE(lang.Text(11).empty());
    // Past the shipped file too, a caption keeps its design text.
    EXPECT_EQ(lang.Text(500, "design"), "design");
    EXPECT_EQ(lang.Text(500), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedLanguageFile,
    testing::Values(Damage { "Missing", "", Damage::File::Absent }, Damage { "Empty", "" },
        Damage { "Unreadable", "t\r\nOn\r\n", Damage::File::Unreadable },
        Damage { "CutShort", "t\r\nOn\r\n\r\nMedia\r\n" },
        Damage { "CutInTheLine", "t\r\nOn\r\n\r\nMedia\r\nOpt" },
        Damage { "ZerosAfterACrash", std::string("t\r\nOn\r\n\r\nMedia\r\nOpt\0\0\0\0", 23) },
        Damage { "NotText", "t\r\nOn\r\n\r\nMedia\r\n\x01\x02\x7F\r\n" }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LanguageLines, EmptyLinesAreEmptyCaptionsButNeverEmptyMessages)
{
    fakes::FakeFiles files;
    // A full-length table, so that the missing final line break does not make the last line look
    // cut off.
    app::Lines lines(app::LanguageLines::kTableLines, "text");
    lines[1] = "";
    lines[11] = "";
    lines[12] = "Tab\tand trailing blank ";
    std::string text = fakes::FileText(lines);
    text.resize(text.size() - 2); // a complete file may end without a line break
    files.files["/p/Full.tlf"] = text;
    app::LanguageLines lang;
    lang.Load(files, "/p/", "Full");

    EXPECT_EQ(lang.Text(1, "Zintaro Online"), "");
    EXPECT_EQ(lang.Text(11), Shipped()[11]);
    EXPECT_EQ(lang.Text(12), "Tab\tand trailing blank ");
    EXPECT_EQ(lang.Text(210, "Remove Entry"), "text");
}

TEST(LanguageLines, TheShippedEnglishHasEveryMessageOfTheTable)
{
    // Must hold before the loop, which indexes the lines without a bounds check.
    ASSERT_GE(Shipped().size(), static_cast<std::size_t>(app::LanguageLines::kTableLines));
    for (int n : { 7, 8, 9, 10, 11, 12, 13, 14, 141, 147, 148, 149, 150, 151, 152, 153, 178, 179,
             180, 181, 182, 183 }) {
        EXPECT_FALSE(Shipped()[static_cast<std::size_t>(n)].empty()) << "line " << n;
    }
    EXPECT_EQ(Shipped()[4], "Options");
}

TEST(LanguageLines, ByteOrderMarkStaysInLineZero)
{
    fakes::FakeFiles files;
    files.files["/p/E.tlf"] = "\xEF\xBB\xBFtitle\r\nOnline\r\n";
    app::LanguageLines lang;
    lang.Load(files, "/p/", "E");
    EXPECT_EQ(lang.Text(0), "\xEF\xBB\xBFtitle");
    EXPECT_EQ(lang.Text(1), "Online");
}

} // namespace
