/*
 * Checks the options file as a list of lines addressed by position, against a fake file system
 * that records writes. Loading creates the default lines when the file is missing, reads it when
 * it is there, and reports an error when it cannot be read. Reads are served from the loaded
 * lines, while a changed line is written back with the whole file. The tests rely on the fixed
 * places of the lines, counted from 0: language 1, startup stream 5 to 8, update search 11.
 */
#include "base/SettingsLines.h"
#include "fakes/FakeSeams.h"

#include <gtest/gtest.h>

namespace {

const std::string kPath = "/prog/Options.ini";

TEST(SettingsLines, FirstStartWritesTheThirteenDefaultLines)
{
    fakes::FakeFiles files;
    app::SettingsLines settings(files, kPath);
    // An empty result means no error. The version text goes in as "Version 0.9", but only "0.9" is
    // stored after the key.
    EXPECT_EQ(settings.LoadOrCreate("Version 0.9", "15.12.2026"), "");

    EXPECT_EQ(files.files[kPath],
        "//STARTOPTIONS\r\nLAN=English\r\n\r\nDIDYOUKNOW=1\r\n\r\nSTARTSTREAM=\r\nURL=\r\n"
        "TYP=\r\nPAGE=\r\n\r\nVERSION=0.9\r\nUPDATESEARCH=15.12.2026\r\n\r\n");

    // The other date shows that the arguments matter only when the file is created: the stored
    // 15.12.2026 stays.
    app::SettingsLines again(files, kPath);
    again.LoadOrCreate("Version 0.9", "16.12.2026");
    EXPECT_EQ(again.All().size(), 13u);
    EXPECT_EQ(again.All(), settings.All());
    EXPECT_EQ(files.writes.size(), 1u) << "an existing file is only read";
}

TEST(SettingsLines, LfOnlyAndMissingLastBreakReadTheSameLines)
{
    fakes::FakeFiles files;
    files.files[kPath] = "//STARTOPTIONS\r\nLAN=Deutsch\r\n";
    app::SettingsLines crlf(files, kPath);
    crlf.LoadOrCreate("Version 0.9", "");
    // Same content with bare line feeds and no final break; both forms must give equal lists, so a
    // file edited elsewhere keeps its line positions.
    files.files[kPath] = "//STARTOPTIONS\nLAN=Deutsch";
    app::SettingsLines lf(files, kPath);
    lf.LoadOrCreate("Version 0.9", "");
    EXPECT_EQ(crlf.All(), lf.All());
    EXPECT_EQ(lf.LanguageName(), "Deutsch");
}

TEST(SettingsLines, ShortFileReadsMissingLinesEmptyAndAWriteFillsItUp)
{
    fakes::FakeFiles files;
    files.files[kPath] = "//STARTOPTIONS\r\nLAN=English\r\n";
    app::SettingsLines settings(files, kPath);
    settings.LoadOrCreate("Version 0.9", "");
    // Positions outside the two loaded lines, including negative ones, read as empty and are no
    // error.
    EXPECT_EQ(settings.Line(11), "");
    EXPECT_EQ(settings.Line(-1), "");
    EXPECT_FALSE(settings.StoredStartupStream().has_value());

    settings.SetLine(app::SettingsLines::kUpdateSearch, "UPDATESEARCH=15.12.2026");
    const app::Lines lines = app::SplitLines(files.files[kPath]);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], "LAN=English");
    EXPECT_EQ(lines[11], "UPDATESEARCH=15.12.2026");
}

TEST(SettingsLines, StoredStartupStreamIsReadByPosition)
{
    fakes::FakeFiles files;
    app::SettingsLines settings(files, kPath);
    settings.LoadOrCreate("Version 0.9", "");
    EXPECT_FALSE(settings.StoredStartupStream().has_value()) << "STARTSTREAM= alone stores nothing";

    settings.SetLine(5, "STARTSTREAM=Radio Eins");
    settings.SetLine(6, "URL=http://example.org/live.mp3");
    settings.SetLine(7, "TYP=1");
    settings.SetLine(8, "PAGE=http://example.org/");
    auto stream = settings.StoredStartupStream();
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->name, "Radio Eins");
    EXPECT_EQ(stream->url, "http://example.org/live.mp3");
    EXPECT_EQ(stream->type, 1);
    EXPECT_EQ(stream->page, "http://example.org/") << "the page keeps its first character";

    // Values are taken by position even when the key differs.
    settings.SetLine(7, "XYZ=3");
    EXPECT_EQ(settings.StoredStartupStream()->type, 3);

    // A type that is no decimal integer cannot be played: treated as nothing stored.
    settings.SetLine(7, "TYP=Flash");
    EXPECT_FALSE(settings.StoredStartupStream().has_value());
}

TEST(SettingsLines, UnreadableFileIsNeverOverwrittenWithTheDefaults)
{
    fakes::FakeFiles files;
    files.files[kPath] = "precious";
    // The file exists but cannot be read. That must be told apart from a missing file, for which
    // the defaults would be written over the user's content.
    files.unreadable.insert(kPath);
    app::SettingsLines settings(files, kPath);
    EXPECT_EQ(settings.LoadOrCreate("Version 0.9", "d"), "Permission denied");
    // The defaults still serve in memory, so the program has a language to run with.
    EXPECT_EQ(settings.LanguageName(), "English");

    // The updater's stamp and the options window write lines as usual; the file is never
    // touched. The stamp's refusal is told once a run, every save asked for each time.
    const std::string first = settings.SetLine(app::SettingsLines::kUpdateSearch, "UPDATESEARCH=x");
    EXPECT_NE(first.find(kPath), std::string::npos) << first;
    EXPECT_EQ(settings.SetLine(app::SettingsLines::kUpdateSearch, "UPDATESEARCH=y"), "");
    // Changing and saving are separate calls here, and the error comes from Save, both times.
    settings.PutLine(app::SettingsLines::kLanguage, "LAN=Deutsch");
    EXPECT_EQ(settings.Save(), kPath + ": Permission denied");
    EXPECT_EQ(settings.Save(), kPath + ": Permission denied");
    EXPECT_EQ(settings.LanguageName(), "Deutsch") << "the change holds for this run";
    EXPECT_TRUE(files.writes.empty());
    EXPECT_EQ(files.files[kPath], "precious");
}

} // namespace
