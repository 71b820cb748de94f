/*
 * Runs the update check against a fake server and an in-memory program folder, then compares what
 * was requested, what was stored and which messages appeared. A test puts files in the folder,
 * offers a list together with signed files, starts a check and reads the results from the fakes.
 * The fake update system works on the same file store as the window, so a stored download shows up
 * in seams.files. The onDownload hook is called in the middle of a transfer, which is how a test
 * looks at the window or asks for a close while a check runs. Requests, messages and server
 * contents pile up across checks, so tests that run several clear what they compare.
 */
#include "app/Program.h"
#include "base/WebServices.h"
#include "fakes/FakeUiThread.h"
#include "fakes/FakeUpdateSystem.h"
#include "fakes/MainWindowFixture.h"
#include "update/UpdateList.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

namespace {

using fakes::kFolder;
using update::CheckKind;

// The addresses and messages are compared as whole strings, so a changed wording in the program
// has to be changed here too.
const std::string kBase = std::string(app::web::kServerBase) + "/download/autoupdate/";
const std::string kList = kBase + "files.php";
const std::string kUpToDate = "Zintaro is up to date.";
const std::string kListFailed = "The update list could not be downloaded.";

class AutoUpdateTest : public fakes::MainWindowFixture {
protected:
    void SetUp() override { Start(); }
    // Can be called again within a test, as ListRules does for each case, to get a new window on
    // the current contents of the file store.
    void Start()
    {
        // The old window was built on *state, so it has to go before that state is replaced.
        form.reset();
        state = std::make_unique<app::SharedState>(seams.files, kFolder);
        app::Seams withUpdater = seams.Get();
        withUpdater.update = &system;
        // The startup lines are loaded into the state before the window is built on it.
        app::LoadStartupLines(*state, withUpdater);
        form = std::make_unique<app::TForm1>(
            withUpdater, *state, kFolder, std::vector<std::string> {});
        form->FormCreate();
        // Messages raised while starting are dropped, because tests compare the complete message
        // list of a check.
        seams.dialogs.messages.clear();
    }
    // The whole program instead of the lone main window, for the checks that meet a close,
    // which is the program object's. Its transfers run at once on this thread, so a download
    // hook acts in the middle of the check.
    app::TForm1& StartProgram()
    {
        // SetUp has already built a lone window on the same fakes, so it goes first. The old
        // program is reset by hand as well: an assignment alone would build the new one while the
        // old one still exists.
        form.reset();
        program.reset();
        app::Seams withUpdater = seams.Get();
        withUpdater.update = &system;
        program = std::make_unique<app::Windows>(
            withUpdater, uiThread, kFolder, std::vector<std::string> {});
        program->Form1->Updater()->RunAside = nullptr;
        seams.dialogs.messages.clear();
        return *program->Form1;
    }
    // Repeated calls in one test use the same date 1, which passes because only a list dated
    // before the newest taken one is refused.
    void List(const std::string& text, std::int64_t signedAt = 1)
    {
        system.OfferList(kList, text, signedAt);
    }
    // Works on the lone window only. After StartProgram form is null, so those tests go through
    // main.Updater() instead.
    void Check(CheckKind kind) { form->Updater()->CheckForUpdate(kind); }
    // The files fetched from the update folder, list and signatures aside.
    std::vector<std::string> Fetched() const { return system.FetchedFiles(kBase, kList); }
    // Needs the lone window too; tests on the whole program pass their main window to the overload
    // below.
    void ExpectRestored() { ExpectRestored(*form); }
    static void ExpectRestored(const app::TForm1& main)
    {
        EXPECT_TRUE(main.Enabled());
        EXPECT_TRUE(main.Streampanel.Visible());
        EXPECT_TRUE(main.Streamlist.Visible());
        EXPECT_TRUE(main.Leftbar.Visible());
        EXPECT_TRUE(main.Rightbar.Visible());
        EXPECT_FALSE(main.UpdateImage.Visible());
        EXPECT_FALSE(main.UpdateStatusLabel.Visible());
    }

    // The program is given both fakes below by reference or address. Members are destroyed in
    // reverse order, so declaring program last makes it go before them.
    fakes::FakeUpdateSystem system { seams.files };
    fakes::FakeUiThread uiThread;
    std::unique_ptr<app::Windows> program;
};

TEST(UpdateListTest, NamesThatLeaveTheProgramFolder)
{
    // Covers steps to the parent with either slash, at the start or inside the name, then absolute
    // paths and a drive letter.
    for (const char* name :
        { "../x", "..\\x", "a/../x", "a\\..\\x", "..", "/abs", "\\abs", "C:x" }) {
        EXPECT_TRUE(update::LeavesProgramFolder(name)) << name;
    }
    // Two dots count only as a complete path part: "..x", "x.." and "a/..b" merely contain them.
    // An empty name does not leave the folder either.
    for (const char* name : { "", "x", "a/b", "a\\b", "..x", "x..", ".hidden", "a/..b" }) {
        EXPECT_FALSE(update::LeavesProgramFolder(name)) << name;
    }
}

TEST(UpdateListTest, LinesAndSizes)
{
    // The name ends at the first hash and the rest is the size text, further hashes included, so
    // "a#1#2" gives "a" and "1#2". Without a hash the name is empty.
    EXPECT_EQ(update::ParseListLine("a#12").name, "a");
    EXPECT_EQ(update::ParseListLine("a#1#2").sizeText, "1#2");
    EXPECT_EQ(update::ParseListLine("no hash").name, "");
    // The largest size is 2^31 - 1; one more is refused below, like blanks, hexadecimal and
    // fractions.
    EXPECT_EQ(update::ParseListedSize("2147483647"), 2147483647);
    EXPECT_EQ(
        update::RequestPathOf("sub/a b%?#\x01\xc3\xa4.txt"), "sub/a%20b%25%3F%23%01%C3%A4.txt");
    // A size is digits from end to end; a number followed by other text, such as "12a", is not cut
    // down to 12.
    for (const char* bad : { "", "12a", " 12", "0x10", "2147483648", "1.5" }) {
        EXPECT_FALSE(update::ParseListedSize(bad)) << bad;
    }
}

// Each listed line against the program folder: what is fetched and what a manual check says.
TEST_F(AutoUpdateTest, ListRules)
{
    // Here fetched means asked of the server, whether or not the file was then accepted, and
    // messages is the complete list a manual check shows.
    struct Case {
        const char* label;
        std::string list;
        std::vector<std::string> fetched;
        std::vector<std::string> messages;
    };
    // same.dat has 4 bytes in the folder, so "#4" leaves it alone and "#5" fetches it. The size
    // text is read only for a file that exists: "abc" does no harm to the missing new.dat, while
    // "4x" on same.dat ends the check before new.dat is reached. A line without a hash fetches
    // nothing but still keeps the up-to-date message away, whereas names outside the folder are
    // skipped and do not. In the last case the server has neither file, so only the attempts
    // count.
    const std::vector<Case> cases = {
        { "missing", "new.dat#3\r\n", { "new.dat" }, {} },
        { "equal size", "same.dat#4\r\n", {}, { kUpToDate } },
        { "other size", "same.dat#5\n", { "same.dat" }, {} },
        { "no hash", "nohash\r", {}, {} },
        { "leaves the folder", "../x#1\r\n..\\x#1\r\n/abs#1\r\nC:x#1\r\n", {}, { kUpToDate } },
        { "empty list", "", {}, { kUpToDate } },
        { "bad size of a missing file", "new.dat#abc\r\n", { "new.dat" }, {} },
        { "bad size ends the check", "same.dat#4x\r\nnew.dat#3\r\n", {},
            { "'4x' is not a valid integer value" } },
        { "executable name is exact", "zintaro#1\r\nZintaro.exe#1\r\n",
            { "zintaro", "Zintaro.exe" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this, new.dat stored by an earlier case would already have its listed 3 bytes
        // and no longer be fetched.
        seams.files.files.clear();
        Start();
        Put("same.dat", "1234");
        Put("zintaro", "old");
        Put("Zintaro.exe", "old");
        // Fetched reads from the recorded requests, so those of the previous case must go.
        system.requests.clear();
        List(c.list);
        system.Offer(kBase + "new.dat", "new");
        system.Offer(kBase + "same.dat", "12345");
        Check(CheckKind::Manual);
        EXPECT_EQ(Fetched(), c.fetched);
        EXPECT_EQ(seams.dialogs.messages, c.messages);
        // The downloaded list is removed however the check ends, the case stopped by a bad size
        // included.
        EXPECT_FALSE(seams.files.FileExists(kFolder + "update.txt"));
        ExpectRestored();
    }
}

TEST_F(AutoUpdateTest, MessagesOfManualAndAutomaticChecks)
{
    // An empty list needs nothing fetched, so the two modes differ only in whether that is said.
    List("");
    Check(CheckKind::Automatic);
    EXPECT_TRUE(seams.dialogs.messages.empty());
    Check(CheckKind::Manual);
    EXPECT_EQ(seams.dialogs.messages, std::vector<std::string> { kUpToDate });

    // No list: said in both modes, and the window comes back.
    system.server.clear();
    seams.dialogs.messages.clear();
    Check(CheckKind::Automatic);
    Check(CheckKind::Manual);
    EXPECT_EQ(seams.dialogs.messages, (std::vector<std::string> { kListFailed, kListFailed }));
    ExpectRestored();
}

TEST_F(AutoUpdateTest, StaleListFileIsNotRead)
{
    // The leftover list names a file the server does offer. If it were read when no new list
    // arrives, new.dat would be fetched.
    Put("update.txt", "new.dat#3\r\n");
    system.Offer(kBase + "new.dat", "new");
    Check(CheckKind::Manual);
    EXPECT_EQ(seams.dialogs.messages, std::vector<std::string> { kListFailed });
    EXPECT_TRUE(Fetched().empty());
}

TEST_F(AutoUpdateTest, StampsLineElevenFirstAndStopsWhenItCannotSave)
{
    seams.clock.date = "16.12.2026";
    // The hook is called from the first transfer on, so the new date must by then be both in the
    // settings and in the saved file.
    system.onDownload = [this](const std::string&) {
        EXPECT_EQ(
            form->Settings.Line(app::SettingsLines::kUpdateSearch), "UPDATESEARCH=16.12.2026");
        EXPECT_EQ(seams.files.files[kFolder + "Options.ini"].find("UPDATESEARCH=16.12.2026")
                != std::string::npos,
            true);
    };
    List("");
    Check(CheckKind::Automatic);
    EXPECT_EQ(system.killed, (std::vector<std::string> { "FFMPEG.exe", "Convert.exe" }));

    // The stamp is saved before anything is requested. When saving fails, the check ends with that
    // one message and no request goes out.
    seams.files.writeErrors[kFolder + "Options.ini"] = "No space left on device";
    system.requests.clear();
    Check(CheckKind::Manual);
    ASSERT_EQ(seams.dialogs.messages.size(), 1U);
    EXPECT_NE(seams.dialogs.messages[0].find("No space left on device"), std::string::npos);
    EXPECT_TRUE(system.requests.empty());
    ExpectRestored();
}

TEST_F(AutoUpdateTest, TimerChecksOnceOnADayWithoutStamp)
{
    List("");
    form->UpdateTimer.Tick(); // the settings were created today
    EXPECT_TRUE(system.requests.empty());
    EXPECT_FALSE(form->UpdateTimer.Enabled());

    // The fake clock stands at 15.12.2026, so this stamp is a day old. The timer has to be
    // switched on again because the first tick turned it off.
    form->Settings.SetLine(app::SettingsLines::kUpdateSearch, "UPDATESEARCH=14.12.2026");
    form->UpdateTimer.SetEnabled(true);
    form->UpdateTimer.Tick();
    // The list is followed by its own signature; as the list is empty, nothing else is asked for.
    EXPECT_EQ(system.requests, (std::vector<std::string> { kList, kList + ".sig" }));
    EXPECT_EQ(form->Settings.Line(app::SettingsLines::kUpdateSearch), "UPDATESEARCH=15.12.2026");
    EXPECT_FALSE(form->UpdateTimer.Enabled());

    // The menu entry checks although today's stamp is already set: two more requests make four. It
    // also closes the online panel.
    form->OnlinelabelClick();
    form->AutoUpdatelabelClick();
    EXPECT_FALSE(form->Onlinepanel.Visible());
    EXPECT_EQ(system.requests.size(), 4U);
}

TEST_F(AutoUpdateTest, UpdateScreenWhileFetching)
{
    form->ApplySize(640, 478);
    List("new.dat#3\r\n");
    system.Offer(kBase + "new.dat", "new");
    std::vector<std::string> seen;
    system.onDownload = [&](const std::string& address) {
        // The hook is called for the list and the signatures too. Only the file itself is looked
        // at, which gives one entry in seen.
        if (address != kBase + "new.dat") {
            return;
        }
        EXPECT_FALSE(form->Enabled());
        EXPECT_FALSE(form->Streampanel.Visible());
        EXPECT_FALSE(form->Leftbar.Visible());
        EXPECT_TRUE(form->UpdateImage.Visible());
        // In a window 640 wide this is 75. Vertically, centring would slide the picture under the
        // title, so it is held at the title's lower edge.
        EXPECT_EQ(form->UpdateImage.Left(), (640 - 490) / 2);
        EXPECT_EQ(form->UpdateImage.Top(), form->Title.Height()); // (480 - 430) / 2 < 30
        EXPECT_EQ(form->UpdateImage.Width(), 490);
        EXPECT_EQ(form->UpdateImage.Height(), 430);
        const ui::Label& status = form->UpdateStatusLabel;
        seen.push_back(status.Caption());
        EXPECT_TRUE(status.Visible());
        // The test metrics: 6 pixels a character at the usual 11 pixels' height, scaled to 27.
        EXPECT_EQ(status.Width(), 6 * 27 * static_cast<int>(status.Caption().size()) / 11);
        // The caption has 27 characters, so its width is 6 * 27 * 27 / 11 = 397 and its left edge
        // 121, both rounded down.
        EXPECT_EQ(status.Left(), (640 - status.Width()) / 2);
        // The quarter is rounded down before it is tripled: a free height of 450 would give 336,
        // not 337.
        EXPECT_EQ(status.Top(), ((form->Height() - status.Height()) / 4) * 3);
    };
    Check(CheckKind::Automatic);
    EXPECT_EQ(seen, std::vector<std::string> { "Downloading update: new.dat" });
    ExpectRestored();

    // new.dat now has its listed size, so the second check does not fetch it and the hook's
    // expectations for the smaller window do not run. The picture is still placed by the check,
    // now centred at 85, below the title.
    form->ApplySize(800, 600);
    seen.clear();
    Check(CheckKind::Automatic);
    EXPECT_EQ(form->UpdateImage.Top(), (600 - 430) / 2);
}

// A close asked while a transfer runs (a stop signal, the window system's close) gives the
// transfer up: the check says nothing, fetches nothing more and gives the window back.
TEST_F(AutoUpdateTest, ACloseDuringATransferAbandonsTheCheck)
{
    struct Case {
        std::string closeAt;
        std::vector<std::string> fetched;
    };
    // A close during the list means no file is asked for. A close during a.dat means a.dat was
    // asked for but is not kept, and b.dat is never reached.
    for (const Case& c : { Case { kList, {} }, Case { kBase + "a.dat", { "a.dat" } } }) {
        SCOPED_TRACE(c.closeAt);
        seams.files.files.clear();
        app::TForm1& main = StartProgram();
        // Left set by the first case, the flag would make the second case's check of it
        // meaningless.
        system.stopped = false;
        system.requests.clear();
        List("a.dat#1\r\nb.dat#1\r\n");
        system.Offer(kBase + "a.dat", "a");
        system.Offer(kBase + "b.dat", "b");
        system.onDownload = [&](const std::string& address) {
            if (address == c.closeAt) {
                // The close is not granted on the spot, as the check is still on the stack, but it
                // does stop the running transfer.
                EXPECT_FALSE(program->RequestClose(app::CloseBy::StopSignal));
            }
        };
        main.Updater()->CheckForUpdate(CheckKind::Manual);
        EXPECT_TRUE(system.stopped);
        EXPECT_EQ(Fetched(), c.fetched);
        EXPECT_EQ(seams.dialogs.messages, std::vector<std::string> {});
        EXPECT_FALSE(seams.files.FileExists(kFolder + "a.dat"));
        EXPECT_FALSE(seams.files.FileExists(kFolder + "b.dat"));
        ExpectRestored(main);
    }
}

TEST_F(AutoUpdateTest, RejectedFileIsDeletedAndOldOneStays)
{
    Put("same.dat", "1234");
    List("same.dat#5\r\nnew.dat#3\r\n");
    system.Offer(kBase + "same.dat", "12345");
    // Offer has stored the signature of "12345". The replacement also has 5 bytes, so it matches
    // the listed size and only the signature can refuse it.
    system.server[kBase + "same.dat"] = "evil!"; // the signature is of other bytes
    system.server[kBase + "new.dat"] = "new"; // no signature at all
    Check(CheckKind::Manual);
    // A refused file does not end the check; the next line is still worked through.
    EXPECT_EQ(Fetched(), (std::vector<std::string> { "same.dat", "new.dat" }));
    EXPECT_EQ(seams.files.files[kFolder + "same.dat"], "1234");
    EXPECT_FALSE(seams.files.FileExists(kFolder + "new.dat"));
    // Neither the temporary download nor its signature may stay behind after a refusal.
    for (const auto& [path, bytes] : seams.files.files) {
        EXPECT_FALSE(path.ends_with(".part") || path.ends_with(".part.sig")) << path;
    }
    // Something needed fetching, so no "up to date".
    EXPECT_TRUE(seams.dialogs.messages.empty());

    // The refused files still differ from the list, so the next check tries them again and takes
    // them.
    system.Offer(kBase + "new.dat", "new");
    system.Offer(kBase + "same.dat", "12345");
    Check(CheckKind::Manual);
    EXPECT_EQ(seams.files.files[kFolder + "same.dat"], "12345");
    EXPECT_EQ(seams.files.files[kFolder + "new.dat"], "new");
}

// A signature holds only for the name it was made for and the size the list gives: good bytes
// served under another name, or a signed file of another size than listed, are refused.
TEST_F(AutoUpdateTest, SignatureBindsTheListedNameAndSize)
{
    using fakes::FakeUpdateSystem;
    // Bytes and signature are served separately here, so each can be wrong on its own.
    struct Case {
        const char* label;
        std::string list;
        std::string served; // the bytes served as "Options.ini"
        std::string signature;
        bool accepted;
    };
    // This text has 13 bytes. The case listed with 14 therefore has a good signature for the right
    // name and fails on the size alone.
    const std::string texts = "English texts";
    for (const Case& c : std::vector<Case> {
             { "its own name", "Options.ini#13\r\n", texts,
                 FakeUpdateSystem::SignatureOf("Options.ini", texts), true },
             { "another file's name", "Options.ini#13\r\n", texts,
                 FakeUpdateSystem::SignatureOf("English.tlf", texts), false },
             { "other size than listed", "Options.ini#14\r\n", texts,
                 FakeUpdateSystem::SignatureOf("Options.ini", texts), false },
         }) {
        SCOPED_TRACE(c.label);
        Put("Options.ini", "mine");
        List(c.list);
        system.server[kBase + "Options.ini"] = c.served;
        system.server[kBase + "Options.ini.sig"] = c.signature;
        Check(CheckKind::Automatic);
        // A refused case only has to lack the served text. The file need not still read "mine",
        // because the check saves its own date to Options.ini.
        EXPECT_EQ(seams.files.files[kFolder + "Options.ini"] == texts, c.accepted);
    }

    // The executable is signed as "Zintaro", whatever it is stored as.
    form->Show();
    // The old program has 11 bytes and the list says 12, so it is fetched.
    Put("Zintaro", "old program");
    List("Zintaro#12\r\nupdate.sh#6\r\n");
    system.Offer(kBase + "update.sh", "script");
    system.server[kBase + "Zintaro"] = "new program!";
    // The bytes are right but signed under the script's name, so the program must not be stored
    // and the script must not start.
    system.server[kBase + "Zintaro.sig"]
        = FakeUpdateSystem::SignatureOf("update.sh", "new program!");
    Check(CheckKind::Automatic);
    EXPECT_FALSE(seams.files.FileExists(kFolder + "Zintaro.ex_"));
    EXPECT_TRUE(system.started.empty());
    system.Offer(kBase + "Zintaro", "new program!");
    Check(CheckKind::Automatic);
    EXPECT_EQ(system.started.size(), 1U);
}

// The list is taken only with a good signature, and never one signed before the newest list
// taken so far: an old list served again would bring back older signed files.
TEST_F(AutoUpdateTest, OnlySignedListsNoOlderThanTheNewestAreTaken)
{
    using fakes::FakeUpdateSystem;
    const std::string stateFile = kFolder + "update.state";
    // Returns whether a list with this date was taken. new.dat is removed first, so it can only be
    // there afterwards if the list was read and the file fetched again.
    const auto offers = [this](std::int64_t signedAt) {
        List("new.dat#3\r\n", signedAt);
        system.Offer(kBase + "new.dat", "new");
        seams.files.files.erase(kFolder + "new.dat");
        seams.dialogs.messages.clear();
        Check(CheckKind::Manual);
        return seams.files.FileExists(kFolder + "new.dat");
    };
    EXPECT_TRUE(offers(1000)); // nothing kept yet: any date serves
    EXPECT_EQ(seams.files.files[stateFile], "1000\r\n");
    EXPECT_TRUE(offers(1000)); // the same list again
    EXPECT_TRUE(offers(2000));
    EXPECT_EQ(seams.files.files[stateFile], "2000\r\n");
    // One less than the kept 2000 is enough to refuse the list, and a refused list leaves the kept
    // date as it was.
    EXPECT_FALSE(offers(1999));
    EXPECT_EQ(seams.dialogs.messages, std::vector<std::string> { kListFailed });
    EXPECT_EQ(seams.files.files[stateFile], "2000\r\n");

    // A damaged or missing date keeps the updater working.
    for (const char* damaged : { "", "soon\r\n", "-5\r\n" }) {
        // 1500 is older than the 2000 taken before, yet passes: an empty, unreadable or negative
        // date counts as none kept.
        Put("update.state", damaged);
        EXPECT_TRUE(offers(1500)) << damaged;
    }
    // A date that cannot be saved does not stop the update and is not reported.
    seams.files.writeErrors[stateFile] = "Read-only file system";
    seams.files.files.erase(stateFile);
    EXPECT_TRUE(offers(1200));
    EXPECT_EQ(seams.dialogs.messages, std::vector<std::string> {});

    // Unsigned, or signed for other bytes: said like a list that did not arrive.
    for (const std::string& signature :
        { std::string(), FakeUpdateSystem::ListSignatureOf(3000, "other.dat#3\r\n"),
            FakeUpdateSystem::SignatureOf("files.php", "new.dat#3\r\n") }) {
        // No date is kept at this point and none can be saved, so only the signature can refuse
        // these lists. The last one covers the right bytes but is an ordinary file signature,
        // which does not serve for a list.
        List("new.dat#3\r\n");
        system.server[kList + ".sig"] = signature;
        seams.files.files.erase(kFolder + "new.dat");
        seams.dialogs.messages.clear();
        Check(CheckKind::Automatic);
        EXPECT_FALSE(seams.files.FileExists(kFolder + "new.dat"));
        EXPECT_EQ(seams.dialogs.messages, std::vector<std::string> { kListFailed });
        EXPECT_FALSE(seams.files.FileExists(kFolder + "update.txt.sig"));
    }
}

// A build without a key can accept nothing: a check from the menu says updates are off, the
// daily one stays silent, and neither asks the server.
TEST_F(AutoUpdateTest, WithoutAKeyUpdatesAreSwitchedOff)
{
    // List and file are offered with good signatures, so the missing key is the only reason that
    // nothing is requested.
    system.hasKey = false;
    List("new.dat#3\r\n");
    system.Offer(kBase + "new.dat", "new");
    Check(CheckKind::Automatic);
    EXPECT_EQ(seams.dialogs.messages, std::vector<std::string> {});
    Check(CheckKind::Manual);
    EXPECT_EQ(seams.dialogs.messages,
        std::vector<std::string> { "Updates are switched off in this build." });
    EXPECT_TRUE(system.requests.empty());
    ExpectRestored();
}

TEST_F(AutoUpdateTest, ExecutableGoesToTheSwapScript)
{
    // closes is true only if the program and the script are both accepted and the script starts;
    // in the other cases the window stays open.
    struct Case {
        const char* label;
        bool executableSigned;
        bool scriptSigned;
        std::string startError;
        bool closes;
    };
    for (const Case& c : std::vector<Case> {
             { "both signed", true, true, "", true },
             { "executable rejected", false, true, "", false },
             { "script rejected", true, false, "", false },
             { "script does not start", true, true, "No such file or directory", false },
         }) {
        SCOPED_TRACE(c.label);
        seams.files.files.clear();
        app::TForm1& main = StartProgram();
        // Shown first, so that the visibility tested at the end tells a close from a window that
        // was never open.
        main.Show();
        Put("Zintaro", "old program");
        List("Zintaro#12\r\nupdate.sh#6\r\n");
        system.Offer(kBase + "Zintaro", "new program!");
        system.Offer(kBase + "update.sh", "script");
        if (!c.executableSigned) {
            // This also has the listed 12 bytes, so the refusal comes from the signature and not
            // from the size.
            system.server[kBase + "Zintaro"] = "bad program!";
        }
        if (!c.scriptSigned) {
            system.server[kBase + "update.sh.sig"] = "forged";
        }
        system.startError = c.startError;
        system.started.clear();
        std::vector<std::string> statuses;
        system.onDownload = [&](const std::string& address) {
            if (address == kBase + "Zintaro") {
                statuses.push_back(main.UpdateStatusLabel.Caption());
            }
        };
        main.Updater()->CheckForUpdate(CheckKind::Manual);
        // The check never replaces the program file itself. The new one is stored beside it as
        // Zintaro.ex_, and stays there even if the script is refused or does not start.
        EXPECT_EQ(seams.files.files[kFolder + "Zintaro"], "old program");
        EXPECT_EQ(seams.files.FileExists(kFolder + "Zintaro.ex_"), c.executableSigned);
        // No status line names the executable.
        EXPECT_EQ(statuses, std::vector<std::string> { "Checking for updates..." });
        // The fake records attempts, so a script that fails to start counts as well.
        EXPECT_EQ(system.started.size(), c.executableSigned && c.scriptSigned ? 1U : 0U);
        if (!system.started.empty()) {
            EXPECT_EQ(system.started[0], kFolder + "update.sh in " + kFolder);
        }
        EXPECT_EQ(main.Visible(), !c.closes);
        // Refused signatures are passed over in silence even in a manual check; only a failed
        // start is reported.
        EXPECT_EQ(seams.dialogs.messages,
            c.startError.empty() ? std::vector<std::string> {}
                                 : std::vector<std::string> { "The update script could not be "
                                                              "started: "
                                     + kFolder + "update.sh: " + c.startError });
    }
}

TEST_F(AutoUpdateTest, UnchangedScriptIsCheckedAgainBeforeItRuns)
{
    form->Show();
    Put("Zintaro", "old program");
    // The script already has its listed 6 bytes, so it is not fetched and its signature does not
    // come along with it.
    Put("update.sh", "script");
    List("Zintaro#12\r\nupdate.sh#6\r\n");
    system.Offer(kBase + "Zintaro", "new program!");
    Check(CheckKind::Automatic);
    EXPECT_TRUE(system.started.empty()); // the script's signature is not there

    // The server still offers no signature for the script; the one beside it in the program folder
    // is enough. Zintaro itself is still the old file, so it is fetched again.
    Put("update.sh.sig", fakes::FakeUpdateSystem::SignatureOf("update.sh", "script"));
    Check(CheckKind::Automatic);
    EXPECT_EQ(system.started.size(), 1U);
}

TEST_F(AutoUpdateTest, NothingFromOutsideChangesStateDuringACheck)
{
    app::TForm1& main = StartProgram();
    main.Show();
    List("new.dat#3\r\n");
    system.Offer(kBase + "new.dat", "new");
    int nested = 0;
    system.onDownload = [&](const std::string& address) {
        // Acting on one address only keeps nested at 1, unless an inner call manages to start a
        // second check.
        if (address != kList) {
            return;
        }
        // A second check, the menu entry and a close while the first one runs.
        main.Updater()->CheckForUpdate(CheckKind::Manual);
        main.AutoUpdatelabelClick();
        EXPECT_FALSE(main.OnCloseQuery());
        EXPECT_FALSE(program->RequestClose(app::CloseBy::StopSignal));
        EXPECT_TRUE(main.Visible());
        ++nested;
    };
    main.AutoUpdatelabelClick();
    EXPECT_EQ(nested, 1);
    // Three checks were asked for, but the two inner ones are dropped, not queued, so the list is
    // requested once.
    EXPECT_EQ(std::count(system.requests.begin(), system.requests.end(), kList), 1);
    // The close asked for meanwhile follows the check.
    EXPECT_FALSE(main.Visible());
}

// A file that another start hands over while a check runs waits for the end of the check, and
// opens then; a check that ends in the swap's close opens nothing.
TEST_F(AutoUpdateTest, AFileHandedOverDuringACheckOpensAfterIt)
{
    app::TForm1& main = StartProgram();
    main.Show();
    Put("Mine.tsl", "");
    const std::string handedOver = kFolder + "Mine.tsl";
    List("new.dat#3\r\n");
    system.Offer(kBase + "new.dat", "new");
    std::string seenDuringTheCheck;
    // Each later transfer overwrites the noted value, so the one compared comes from after the
    // file was handed over.
    system.onDownload = [&](const std::string& address) {
        if (address == kList) {
            main.OpenHandedOverFile(handedOver);
        }
        seenDuringTheCheck = main.CatalogueFile;
    };
    main.AutoUpdatelabelClick();
    EXPECT_NE(seenDuringTheCheck, handedOver);
    EXPECT_EQ(main.CatalogueFile, handedOver);

    // Without a check it opens at once.
    main.CatalogueFile.clear();
    main.OpenHandedOverFile(handedOver);
    EXPECT_EQ(main.CatalogueFile, handedOver);

    // The hook is still set and hands the file over again, this time during a check that ends in
    // the swap.
    main.CatalogueFile.clear();
    Put("Zintaro", "old program");
    List("Zintaro#12\r\nupdate.sh#6\r\n");
    system.Offer(kBase + "Zintaro", "new program!");
    system.Offer(kBase + "update.sh", "script");
    main.UpdateTimer.SetEnabled(true);
    // The old stamp makes the tick start a check; with today's date it would do nothing.
    main.Settings.SetLine(app::SettingsLines::kUpdateSearch, "UPDATESEARCH=14.12.2026");
    main.UpdateTimer.Tick();
    EXPECT_EQ(system.started.size(), 1U);
    EXPECT_FALSE(main.Visible());
    EXPECT_EQ(main.CatalogueFile, "");
}

// In the program, the transfers run on a worker while the UI thread keeps processing messages,
// and no window's timer ticks until the check has ended, but the one kept to the clock.
TEST(AutoUpdateProgramTest, TransfersRunAsideWhileEveryTimerIsHeld)
{
    fakes::FakeSeams seams;
    fakes::FakeUiThread uiThread;
    fakes::FakeUpdateSystem system { seams.files };
    app::Seams withUpdater = seams.Get();
    withUpdater.update = &system;
    app::Windows windows(withUpdater, uiThread, kFolder, {});
    // True if each timer is in the expected state. A precise timer must not be held in either
    // case, so it is expected to be free even when held is true.
    const auto allHeld = [&windows](bool held) {
        for (ui::Form* form :
            std::initializer_list<ui::Form*> { windows.Form1.get(), windows.Form2.get(),
                windows.Form4.get(), windows.Form5.get(), windows.Form6.get() }) {
            for (const ui::Timer* timer : form->Timers()) {
                if (timer->Held() != (held && !timer->Precise())) {
                    return false;
                }
            }
        }
        return true;
    };
    system.OfferList(kList, "new.dat#3\r\n");
    system.Offer(kBase + "new.dat", "new");
    // Taken on the test's own thread, which plays the UI thread, to compare with the thread that
    // calls the hook.
    const auto uiThreadId = std::this_thread::get_id();
    std::vector<std::string> seen;
    system.onDownload = [&](const std::string& address) {
        EXPECT_FALSE(windows.Form4->Rectimer.Held()); // the timed recording keeps its second
        // Each entry joins the file name, the thread and the timers' state, as in "files.php aside
        // held", so one comparison covers order, thread and timers.
        seen.push_back(address.substr(kBase.size())
            + (std::this_thread::get_id() != uiThreadId ? " aside" : " on the UI thread")
            + (allHeld(true) ? " held" : " ticking"));
    };
    // The click returns only once the check has ended, so seen is complete when it is read here.
    windows.Form1->AutoUpdatelabelClick();
    EXPECT_EQ(seen,
        (std::vector<std::string> { "files.php aside held", "files.php.sig aside held",
            "new.dat aside held", "new.dat.sig aside held" }));
    // More than zero means the UI thread handled messages while it waited for the worker.
    EXPECT_GT(uiThread.processed, 0);
    EXPECT_TRUE(allHeld(false));
    EXPECT_EQ(seams.files.files[kFolder + "new.dat"], "new");
}

} // namespace
