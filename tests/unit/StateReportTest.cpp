// The state report's text, which the integration tests, the start-up benchmark and automation
// read line by line: made by the core from the windows and what the view hands it.
#include "app/StateReport.h"
#include "base/LanguageLines.h"
#include "downloads/Process.h"
#include "downloads/Queue.h"
#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Brings together the three sources of the report: the main window, the downloads window with its
// queue, and the facts that a test hands over in place of the view.
class StateReportTest : public fakes::MainWindowFixture {
protected:
    void SetUp() override
    {
        // Two top categories, Radio and TV. Radio holds Pop, which holds Station; the "#" lines
        // give that station's address, bit rate and type.
        Put("Holvendrix_eng.tsl",
            fakes::FileText(
                { "0Radio", "1Pop", "2Station", "#U=http://a/128", "#B=128", "#T=1", "0TV" }));
        Create();
        // The first showing closes the tree, so each test starts with Radio closed.
        form->Show();
    }
    std::string Report(const app::ViewFacts& view) const
    {
        return app::StateReportText(*form, window, view);
    }

    // Members are initialised in the order of their declaration. The queue is built with
    // `language`, and the window with both, so this order has to stay.
    app::LanguageLines language;
    downloads::Queue queue { { seams.files, seams.dialogs, language }, fakes::kFolder };
    downloads::TForm6 window { { seams.metrics, seams.dialogs, seams.shell, seams.keys, language },
        queue };
};

// As the view writes it at start, before the page has answered anything; a closed category
// holds a placeholder until it is opened.
TEST_F(StateReportTest, AtStartTheViewKnowsNothingYet)
{
    // An empty string still prints its key, as in "Location: ", but a message that is not set
    // leaves out the "Message:" line altogether.
    EXPECT_EQ(Report({ "", "none", "", "", std::nullopt }),
        "SLcaption: Streamlist: Holvendrix_eng.tsl\n"
        "Streamcaption:           \n"
        "Title: Zintaro\n"
        "SaveSongs: off\n"
        "CurrentUrl: \n"
        "CurrentType: 0\n"
        "StreamTimer: off 10000\n"
        "Location: \n"
        "Media: none\n"
        "Painted: \n"
        "VideoDesktop: off\n"
        "PreviousCapture: 0x0 14695981039346656037\n"
        "Radio (4)\n"
        "  Dummy (-1)\n"
        "TV (3)\n"
        "Downloads: hidden\n"
        "Update: idle \n"
        "Focus: \n"
        "CatalogueFile: /prog/Holvendrix_eng.tsl\n"
        "LanguageFile: /prog/English.tlf\n");
}

TEST_F(StateReportTest, ReportsTheStreamTheTreeTheQueueAndWhatTheViewShows)
{
    // Opened from the top down, because a closed category holds only a placeholder and its
    // children cannot be found before. Opening the last node starts the stream, which fills
    // Streamcaption, CurrentUrl and CurrentType. That node has no children and gets no "[open]"
    // mark.
    Open(Node({ "Radio" }));
    Open(Node({ "Radio", "Pop" }));
    Open(Node({ "Radio", "Pop", "Station" }));
    Open(Node({ "Radio", "Pop", "Station", "128 Kbit/s" }));
    queue.AddEntry("clip.flv", "#Uhttp://v.example/1");
    queue.AddEntry("song.mp4", "#Uhttp://v.example/2");
    // Index 1 is the second entry, so "song.mp4" gets the new status and "clip.flv" keeps its
    // first one. The report adds no space after the bar; the one seen there is part of the status.
    queue.SetStatus(1, " Download: 40%");
    window.Show();
    form->PreviousCapture = { 1, 1, { 1, 2, 3 } };

    // The view's values appear unchanged, the bars inside the media text included. With a message
    // set, its line comes between Focus and CatalogueFile.
    EXPECT_EQ(Report({ "http://127.0.0.1:8377/player", "playing|1.50|http://a/128|Live",
                  "1700000000000", "List", "Cannot open the file." }),
        "SLcaption: Streamlist: Holvendrix_eng.tsl\n"
        "Streamcaption: Station\n"
        "Title: Zintaro\n"
        "SaveSongs: off\n"
        "CurrentUrl: http://a/128\n"
        "CurrentType: 1\n"
        "StreamTimer: off 10000\n"
        "Location: http://127.0.0.1:8377/player\n"
        "Media: playing|1.50|http://a/128|Live\n"
        "Painted: 1700000000000\n"
        "VideoDesktop: off\n"
        "PreviousCapture: 1x1 15035938162879559083\n"
        "Radio (4) [open]\n"
        "  Pop (4) [open]\n"
        "    Station (4) [open]\n"
        "      128 Kbit/s (0)\n"
        "TV (3)\n"
        "Downloads: shown\n"
        "Download: clip.flv| In Queue...\n"
        "Download: song.mp4| Download: 40%\n"
        "Update: idle \n"
        "Focus: List\n"
        "Message: Cannot open the file.\n"
        "CatalogueFile: /prog/Holvendrix_eng.tsl\n"
        "LanguageFile: /prog/English.tlf\n");
}

} // namespace
