#include "app/LanguageLines.h"
#include "fakes/FakeSeams.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageLines, FileNameIsFolderPlusNameAsWrittenPlusTlf)
{
    fakes::FakeFiles files;
    files.files["/p/Deutsch.tlf"] = "x\r\nDeutsch online\r\n";
    files.files["/p/DEUTSCH.tlf"] = "x\r\nLAUT\r\n";
    app::LanguageLines lang;
    lang.Load(files, "/p/", "Deutsch");
    EXPECT_EQ(lang.Text(1), "Deutsch online");
    lang.Load(files, "/p/", "DEUTSCH");
    EXPECT_EQ(lang.FileName(), "/p/DEUTSCH.tlf");
    EXPECT_EQ(lang.Text(1), "LAUT");
}

TEST(LanguageLines, MissingOrShortFilesKeepTheDesignTexts)
{
    fakes::FakeFiles files;
    app::LanguageLines lang;
    lang.Load(files, "/p/", "Klingon");
    EXPECT_EQ(lang.Text(1, "Zintaro Online"), "Zintaro Online");
    EXPECT_EQ(lang.Text(11), "");

    files.files["/p/Short.tlf"] = "title\r\n\r\nx\r\nMedia";
    lang.Load(files, "/p/", "Short");
    EXPECT_EQ(lang.Text(1, "Zintaro Online"), "") << "an empty line is an empty text";
    EXPECT_EQ(lang.Text(3, "Multimedia"), "Media");
    EXPECT_EQ(lang.Text(4, "Optionen"), "Optionen");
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
