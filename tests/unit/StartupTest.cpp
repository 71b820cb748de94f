/*
 * Starts the main window against the fixture's fakes and checks what it does by itself before the
 * user acts. A test first puts files into the faked program folder, because Create reads the
 * settings, the language file and the stream list. Show then does what belongs to the first
 * showing: it closes the tree, registers the file types and opens the start-up stream or the idle
 * page. The fakes record messages, file calls, registrations and navigations, and the tests
 * compare these records with the window's state.
 */
#include "base/WebServices.h"
#include "fakes/MainWindowFixture.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using fakes::kFolder;

class StartupTest : public fakes::MainWindowFixture { };

TEST_F(StartupTest, FirstStartInAnEmptyFolderMakesMyFilesAndTheSettings)
{
    Create();
    EXPECT_EQ(seams.files.directories.count(kFolder + "MyFiles"), 1u);
    const app::Lines settings = app::SplitLines(seams.files.files[kFolder + "Options.ini"]);
    // An assertion and not an expectation, because the lines below index into this list.
    ASSERT_EQ(settings.size(), 13u);
    EXPECT_EQ(settings[1], "LAN=English");
    EXPECT_EQ(settings[10], "VERSION=0.9");
    EXPECT_EQ(settings[11], "UPDATESEARCH=15.12.2026");
    EXPECT_EQ(form->Language.FileName(), kFolder + "English.tlf");
    EXPECT_EQ(form->CatalogueFile, kFolder + "Holvendrix_eng.tsl");
    EXPECT_EQ(form->SLcaption.Caption(), "Streamlist: Holvendrix_eng.tsl");
    EXPECT_TRUE(form->List.Empty()) << "the missing package leaves an empty, usable tree";
    ASSERT_EQ(seams.dialogs.messages.size(), 1u) << "and the user is told why";
    EXPECT_EQ(seams.dialogs.messages[0],
        "The file /prog/Holvendrix_eng.tsl could not be read: No such file or directory");
    EXPECT_EQ(form->RegionEllipseWidth(), 5);
}

TEST_F(StartupTest, AMyFilesFolderThatCannotBeMadeIsToldAndTheStartGoesOn)
{
    // Only this one path fails. The package is put in place so that the folder's message is the
    // only one, and the settings file must still be written.
    seams.files.createErrors[kFolder + "MyFiles"] = "Permission denied";
    Put("Holvendrix_eng.tsl", "0Radio\r\n");
    Create();
    EXPECT_EQ(seams.dialogs.messages,
        std::vector<std::string> {
            "The folder /prog/MyFiles could not be created: Permission denied" });
    EXPECT_EQ(seams.files.files.count(kFolder + "Options.ini"), 1u);
    EXPECT_EQ(Captions(nullptr), std::vector<std::string> { "Radio" });
}

// `languageLine` becomes the second line of the settings file, and `expected` is the package's
// file name without the folder.
struct PackageChoice {
    const char* name;
    const char* languageLine;
    bool germanPresent;
    const char* expected;
};

void PrintTo(const PackageChoice& c, std::ostream* os)
{
    *os << c.name;
}

class DefaultPackageTest : public fakes::MainWindowFixture,
                           public testing::WithParamInterface<PackageChoice> { };

TEST_P(DefaultPackageTest, LanguageChoosesTheDefaultPackage)
{
    Put("Options.ini", std::string("//STARTOPTIONS\r\n") + GetParam().languageLine + "\r\n");
    Put("Holvendrix_eng.tsl", "0English\r\n");
    if (GetParam().germanPresent) {
        Put("Holvendrix_de.tsl", "0Deutsch\r\n");
    }
    Create();
    EXPECT_EQ(form->CatalogueFile, kFolder + GetParam().expected);
    // Each package holds one category named after its language, so the root's text proves which
    // file was really loaded and not only which name was stored. In "GermanMissing" the language
    // is German, but the English package is expected.
    EXPECT_EQ(form->List.Root(0)->Text(),
        GetParam().germanPresent && std::string(GetParam().expected) == "Holvendrix_de.tsl"
            ? "Deutsch"
            : "English");
}

// The line is found by its position, so "XYZ=Deutsch" works like "LAN=Deutsch". The value is
// compared without regard to case but not trimmed: "Deutsch " with a trailing space is no match
// and gives the English package.
INSTANTIATE_TEST_SUITE_P(Choices, DefaultPackageTest,
    testing::Values(PackageChoice { "Deutsch", "LAN=Deutsch", true, "Holvendrix_de.tsl" },
        PackageChoice { "AnyCase", "LAN=dEUTSCH", true, "Holvendrix_de.tsl" },
        PackageChoice { "GermanMissing", "LAN=Deutsch", false, "Holvendrix_eng.tsl" },
        PackageChoice { "English", "LAN=English", true, "Holvendrix_eng.tsl" },
        PackageChoice { "KeyNotExamined", "XYZ=Deutsch", true, "Holvendrix_de.tsl" },
        PackageChoice { "Trailing", "LAN=Deutsch ", true, "Holvendrix_eng.tsl" }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(StartupTest, AnArgumentNamingNoFileLoadsTheDefaultPackageAndSaysSo)
{
    std::string language;
    // Each line carries its own index, from "text 0" to "text 210". The message "text 11" below
    // therefore shows that the line at index 11 was used.
    for (int i = 0; i < 211; ++i) {
        language += "text " + std::to_string(i) + "\r\n";
    }
    Put("English.tlf", language);
    Put("Holvendrix_eng.tsl", "0Radio\r\n");
    Put("Options.ini",
        "//STARTOPTIONS\r\nLAN=English\r\n\r\n\r\n\r\nSTARTSTREAM=Stored\r\n"
        "URL=http://e/stored\r\nTYP=1\r\nPAGE=\r\n");
    Create({ "/nowhere/list.tpl" });
    EXPECT_EQ(seams.dialogs.messages, std::vector<std::string> { "text 11" });
    EXPECT_EQ(form->List.RootCount(), 1);
    // Then the idle page, not the stored start-up stream: that plays only without argument.
    form->Show();
    EXPECT_EQ(seams.browser.navigations, std::vector<std::string> { app::StatsAddress() });
    EXPECT_TRUE(seams.browser.pages.empty());
    // The idle page was the first navigation; Stop has to cause a second one although no stream is
    // playing.
    form->StopClick();
    EXPECT_EQ(seams.browser.navigations.size(), 2u) << "Stop works on the idle page";
}

TEST_F(StartupTest, LeftoversOfAKilledSaveAreClearedBeforeTheSettingsAreRead)
{
    Put("Options.ini", "//STARTOPTIONS\r\nLAN=English\r\n");
    Create();
    const auto& calls = seams.files.calls;
    const auto clean = std::find(calls.begin(), calls.end(), "clean " + kFolder + "Options.ini");
    const auto read = std::find(calls.begin(), calls.end(), "read " + kFolder + "Options.ini");
    // std::find gives the end when a call is missing. A missing "clean" then fails the first
    // comparison and a missing "read" the second, so this demands both calls in this order.
    EXPECT_TRUE(clean < read && read != calls.end());
}

TEST_F(StartupTest, AnEnglishWindowNeverShowsGermanDesignCaptions)
{
    Create(); // no language file at all
    EXPECT_EQ(form->Optionlabel.Caption(), "Options");
    EXPECT_EQ(form->Recordlabel.Caption(), "Recording");
    EXPECT_EQ(form->Loadbarlabel.Caption(), "Loading stream list...");
}

TEST_F(StartupTest, FirstShowingClosesTheWholeTree)
{
    // The leading digit is the depth: A holds B, and C holds D and E.
    Put("Holvendrix_eng.tsl", "0A\r\n1B\r\n0C\r\n1D\r\n1E\r\n");
    Create();
    // Makes sure that there is something to close; without it the check after Show could pass on a
    // tree that was never open.
    EXPECT_TRUE(Node({ "C" })->Expanded());
    form->Show();
    EXPECT_EQ(ui::DescribeTree(form->List).find("[open]"), std::string::npos);
    // Closing must only fold the nodes; the children of C are still there.
    EXPECT_EQ(Captions(Node({ "C" })), (std::vector<std::string> { "D", "E" }));
}

TEST_F(StartupTest, CaptionsComeFromTheLanguageFileWithTwentyFivePixelGaps)
{
    Put("English.tlf", "title\r\nOnline menu\r\n\r\nMedia\r\nOptions\r\nExtra\r\nLoading...\r\n");
    Create();
    EXPECT_EQ(form->Onlinelabel.Caption(), "Online menu");
    EXPECT_EQ(form->Onlinelabel.Left(), 170);
    // Each label starts where the one before it ends, plus the gap: 170 + 66 + 25 = 261, then 261
    // + 30 + 25 = 316. The widths come to six pixels a character here: 11 characters give 66 and 5
    // give 30.
    EXPECT_EQ(form->Medialabel.Left(), 170 + 66 + 25);
    EXPECT_EQ(form->Optionlabel.Left(), 261 + 30 + 25);
    EXPECT_EQ(form->Extralabel.Left(), 316 + 42 + 25);
    // Centred in a width of 200: the ten characters take 60 pixels, which leaves 70 on the left.
    EXPECT_EQ(form->Loadbarlabel.Left(), (200 - 60) / 2);
    // Lines the short file lacks come from the shipped English file.
    EXPECT_EQ(form->Zintaronetlabel.Caption(), "Zintaro Website");
    EXPECT_EQ(form->Zintaronetlabel.Width(), 148);
    EXPECT_EQ(form->Recordlabel.Caption(), "Recording");
}

TEST_F(StartupTest, TheFileTypesAreRegisteredAtFirstShowingAndARefusalStopsNothing)
{
    Put("Holvendrix_eng.tsl", "0Radio\r\n");
    Put("Options.ini",
        "//STARTOPTIONS\r\nLAN=English\r\n\r\n\r\n\r\nSTARTSTREAM=Stored\r\n"
        "URL=http://e/stored\r\nTYP=1\r\nPAGE=\r\n");
    // The registration is refused, yet no message may appear and the stored start-up stream must
    // still play.
    seams.associations.error = "Read-only file system";
    seams.volume.volume = 0u;
    // Renamed, and in another folder than the one the data was found in.
    seams.programFiles.runningProgram = "/opt/zintaro-0.9/zintaro";
    Create();
    EXPECT_TRUE(seams.associations.registered.empty()) << "not before the first showing";
    form->Show();
    // Hiding and showing again proves that the work of the first showing is not repeated: one
    // registration and one opened page are expected after both. The registered path is that of the
    // running program, not of the data folder.
    form->Hide();
    form->Show();
    EXPECT_EQ(
        seams.associations.registered, std::vector<std::string> { "/opt/zintaro-0.9/zintaro" });
    EXPECT_TRUE(seams.dialogs.messages.empty());
    EXPECT_EQ(seams.browser.pages.size(), 1u) << "the start-up stream still plays";
    EXPECT_EQ(form->Volubar.Left(), 69) << "and the volume is still read";
}

} // namespace
