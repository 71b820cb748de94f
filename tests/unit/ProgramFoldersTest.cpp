// Where the program's files lie: beside a writable executable as always, in the user's data
// folder for a package, read there first and from the shipped folder second.
#include "app/Program.h"
#include "base/ProgramFolder.h"
#include "base/WebServices.h"
#include "fakes/FakeUiThread.h"
#include "fakes/FakeUpdateSystem.h"
#include "fakes/MainWindowFixture.h"
#include "options/Optionen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row pairs a layout with the folders it must give, both initialised by position. The
// expected strings are data, shipped, executable and launcher, in that order.
TEST(ProgramFoldersTest, ChoosesTheFoldersFromTheLayout)
{
    struct Case {
        const char* label;
        platform::ProgramLayout layout;
        app::ProgramFolders expected;
    };
    // The first flag of a layout says the folder is writable, and the second is false in the two
    // rows that lie under usr/lib. Data stays beside the executable only when both are true, so
    // the build folder row ignores its "/home/u/.data". Otherwise the data home is used if it is
    // absolute: "/home/u/data/" gives "/home/u/data/zintaro/". An empty one, or the relative
    // "data", falls back to .local/share under the home folder.
    const std::vector<Case> cases {
        { "the build folder", { "/src/build/Zintaro/", true, true, "", "/home/u/.data", "/home/u" },
            { "/src/build/Zintaro/", "/src/build/Zintaro/", "/src/build/Zintaro/", "" } },
        { "a per-user install", { "/home/u/.local/share/zintaro/", true, true, "", "", "/home/u" },
            { "/home/u/.local/share/zintaro/", "/home/u/.local/share/zintaro/",
                "/home/u/.local/share/zintaro/", "" } },
        { "a folder the user cannot write",
            { "/opt/zintaro/", false, true, "", "/home/u/data/", "/home/u" },
            { "/home/u/data/zintaro/", "/opt/zintaro/", "/opt/zintaro/", "" } },
        // Root can write /usr/lib, and still must not.
        { "the package, for root",
            { "/usr/lib/zintaro/", true, false, "/usr/bin/zintaro", "", "/root" },
            { "/root/.local/share/zintaro/", "/usr/share/zintaro/", "/usr/lib/zintaro/",
                "/usr/bin/zintaro" } },
        { "an unpacked package, a relative XDG_DATA_HOME",
            { "/home/u/unpacked/usr/lib/zintaro/", true, false, "/home/u/unpacked/usr/bin/zintaro",
                "data", "/home/u" },
            { "/home/u/.local/share/zintaro/", "/home/u/unpacked/usr/share/zintaro/",
                "/home/u/unpacked/usr/lib/zintaro/", "/home/u/unpacked/usr/bin/zintaro" } },
    };
    for (const Case& c : cases) {
        // The trace names the row in a failure, and the EXPECT checks let the remaining rows run
        // after one.
        SCOPED_TRACE(c.label);
        const app::ProgramFolders folders = app::ChooseFolders(c.layout);
        EXPECT_EQ(folders.data, c.expected.data);
        EXPECT_EQ(folders.shipped, c.expected.shipped);
        EXPECT_EQ(folders.executable, c.expected.executable);
        EXPECT_EQ(folders.launcher, c.expected.launcher);
        // Separate() has to follow from the folders themselves: false for the build folder, true
        // for /opt/zintaro/, whose data lies in the home folder.
        EXPECT_EQ(folders.Separate(), c.expected.data != c.expected.executable);
    }
}

// The three folders end in a slash because the tests append file names directly; the fourth entry
// is a file and has none.
const app::ProgramFolders kPackage { "/home/u/.local/share/zintaro/", "/usr/share/zintaro/",
    "/usr/lib/zintaro/", "/usr/bin/zintaro" };

// The constructor lays out the shipped files, a test adds its own with Own, and only then calls
// Start, since the program picks its language and catalogue while it is constructed.
class PackagedProgramTest : public testing::Test {
protected:
    PackagedProgramTest()
    {
        // The sizes of these texts matter to the update tests: "//English\r\n" and "//Deutsch\r\n"
        // are 11 bytes each, and so is "the program" below.
        Ship("English.tlf", "//English\r\n");
        Ship("Deutsch.tlf", "//Deutsch\r\n");
        Ship("Holvendrix_eng.tsl", "");
        Ship("Holvendrix_de.tsl", "");
        seams.files.files["/usr/lib/zintaro/Zintaro"] = "the program";
    }
    void Ship(const std::string& name, const std::string& text)
    {
        seams.files.files[kPackage.shipped + name] = text;
    }
    void Own(const std::string& name, const std::string& text)
    {
        seams.files.files[kPackage.data + name] = text;
    }
    // The returned reference is good until the fixture goes or Start is called again.
    app::Windows& Start()
    {
        app::Seams withUpdater = seams.Get();
        withUpdater.update = &system;
        program = std::make_unique<app::Windows>(
            withUpdater, uiThread, kPackage, std::vector<std::string> {});
        // With RunAside empty the transfers run on the test's own thread, so a check has finished
        // when CheckForUpdate returns. There may be no updater, hence the test for null.
        if (program->Form1->Updater() != nullptr) {
            program->Form1->Updater()->RunAside = nullptr;
        }
        // Messages shown during construction are dropped, so the tests see only those their own
        // steps cause.
        seams.dialogs.messages.clear();
        return *program;
    }

    fakes::FakeSeams seams;
    // It works on the fake files, so seams has to be declared before it.
    fakes::FakeUpdateSystem system { seams.files };
    fakes::FakeUiThread uiThread;
    // Declared last and so destroyed first, while the fakes it was given still exist.
    std::unique_ptr<app::Windows> program;
};

TEST_F(PackagedProgramTest, WritesToTheDataFolderAndReadsTheShippedFiles)
{
    app::Windows& windows = Start();
    EXPECT_TRUE(seams.files.DirectoryExists(kPackage.data));
    EXPECT_TRUE(seams.files.FileExists(kPackage.data + "Options.ini"));
    EXPECT_TRUE(seams.files.DirectoryExists(kPackage.data + "MyFiles"));
    // With no Options.ini to read, the language is English and the catalogue is the one that goes
    // with it.
    EXPECT_EQ(windows.Form1->CatalogueFile, kPackage.shipped + "Holvendrix_eng.tsl");
    EXPECT_EQ(windows.State->Language.FileName(), kPackage.shipped + "English.tlf");
    EXPECT_EQ(windows.Queue->MyFilesPath, kPackage.data + "MyFiles/");
    // A single write under /usr/share or /usr/lib would fail here.
    for (const std::string& written : seams.files.writes) {
        EXPECT_TRUE(written.starts_with(kPackage.data)) << written;
    }
}

TEST_F(PackagedProgramTest, AFileInTheDataFolderWinsOverTheShippedOne)
{
    // LAN names the language file without its ending, so "deutsch" leads to deutsch.tlf in the
    // data folder, although the shipped folder has a Deutsch.tlf.
    Own("Options.ini", "//STARTOPTIONS\r\nLAN=deutsch\r\n");
    Own("deutsch.tlf", "//Deutsch, updated\r\n");
    Own("Holvendrix_de.tsl", "");
    Own("Italiano.tlf", "//Italiano\r\n");
    app::Windows& windows = Start();
    EXPECT_EQ(windows.State->Language.FileName(), kPackage.data + "deutsch.tlf");
    EXPECT_EQ(windows.Form1->CatalogueFile, kPackage.data + "Holvendrix_de.tsl");

    // Both folders' languages, each once.
    windows.Form5->FormShow();
    // Names that differ only in case count as two languages. The order ignores case: by plain byte
    // values "deutsch" would come after "Italiano".
    EXPECT_EQ(windows.Form5->Languagebox.Items(),
        (std::vector<std::string> { "Deutsch", "deutsch", "English", "Italiano" }));
}

TEST_F(PackagedProgramTest, TheDesktopStartsThePackagesLink)
{
    app::Windows& windows = Start();
    windows.Form1->FormShow();
    // The desktop is given the launcher, not the path of the executable in /usr/lib/zintaro/; the
    // autostart entry below gets the same one.
    EXPECT_EQ(seams.associations.registered, std::vector<std::string> { "/usr/bin/zintaro" });
    windows.Form5->Actibut1Click();
    EXPECT_EQ(seams.autostart.calls, std::vector<std::string> { "enable /usr/bin/zintaro" });
}

// A program file fetched into the data folder is data, never something the program runs.
TEST_F(PackagedProgramTest, ConvertersAreNeverRunFromTheDataFolder)
{
    // The planted ffmpeg counts as executable, so its folder is the only reason left to pass it
    // over.
    seams.programFiles.executables.insert(kPackage.data + "ffmpeg");
    app::Windows& windows = Start();
    static_cast<void>(windows.Form4->RunHidden("FFMPEG.exe", "-i in.wav out.mp3"));
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(seams.children.started.size(), 1U);
    EXPECT_EQ(seams.children.started[0].program, "/usr/bin/ffmpeg");
}

TEST_F(PackagedProgramTest, UpdatesDataFilesOnlyAndLeavesTheProgramToThePackageManager)
{
    const std::string base = std::string(app::web::kServerBase) + "/download/autoupdate/";
    // Each entry is a name and a size in bytes. Deutsch.tlf is listed with 14 against the 11
    // shipped, so it is fetched; English.tlf matches at 11.
    system.OfferList(base + "files.php",
        "Zintaro#99\r\nupdate.sh#6\r\nEnglish.tlf#11\r\nDeutsch.tlf#14\r\nNew.tsl#3\r\n");
    // The program and the script can be downloaded, so their absence from the fetched files shows
    // a choice and not a failed transfer.
    system.Offer(base + "Zintaro", "a new program");
    system.Offer(base + "update.sh", "script");
    system.Offer(base + "Deutsch.tlf", "//Deutsch, 2\r\n");
    system.Offer(base + "New.tsl", "new");
    app::Windows& windows = Start();
    // The window is shown first so that the Visible check at the end proves the update did not
    // close it.
    windows.Form1->Show();
    windows.Form1->Updater()->CheckForUpdate(update::CheckKind::Manual);

    // English.tlf is shipped with the listed size; the changed and the new file come into the
    // data folder; the program and its swap script are not fetched at all.
    EXPECT_EQ(system.FetchedFiles(base, base + "files.php"),
        (std::vector<std::string> { "Deutsch.tlf", "New.tsl" }));
    EXPECT_EQ(seams.files.files[kPackage.data + "Deutsch.tlf"], "//Deutsch, 2\r\n");
    EXPECT_EQ(seams.files.files[kPackage.shipped + "Deutsch.tlf"], "//Deutsch\r\n");
    EXPECT_TRUE(seams.files.FileExists(kPackage.data + "New.tsl"));
    EXPECT_FALSE(seams.files.FileExists(kPackage.data + "Zintaro.ex_"));
    EXPECT_FALSE(seams.files.FileExists(kPackage.data + "update.sh"));
    EXPECT_TRUE(system.started.empty());
    EXPECT_TRUE(windows.Form1->Visible());
    // The listed program has 99 bytes against 11 installed, and the one message is entry 248. The
    // next test lists the same size and gets entry 7 instead.
    EXPECT_EQ(seams.dialogs.messages,
        std::vector<std::string> { app::LanguageLines::ShippedEnglish().at(248) });
}

TEST_F(PackagedProgramTest, AnUnchangedProgramIsNoNews)
{
    const std::string base = std::string(app::web::kServerBase) + "/download/autoupdate/";
    // 11 is the length of "the program", so nothing differs and no download needs to be offered.
    system.OfferList(base + "files.php", "Zintaro#11\r\n");
    app::Windows& windows = Start();
    windows.Form1->Show();
    windows.Form1->Updater()->CheckForUpdate(update::CheckKind::Manual);
    EXPECT_EQ(seams.dialogs.messages,
        std::vector<std::string> { app::LanguageLines::ShippedEnglish().at(7) });
}

} // namespace
