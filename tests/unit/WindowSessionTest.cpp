// A native Wayland session: what its protocol does not allow is said, once, and nothing else
// changes.
#include "app/Program.h"
#include "fakes/FakeUiThread.h"
#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the main program on fake seams under a chosen window session and checks what the user is
// told. Start builds the windows with that session and forgets the start-up messages, Playing puts
// a stream in the main window, and then a click handler runs. The tests compare the recorded
// messages and window states with what the session permits.
class WindowSessionTest : public testing::Test {
protected:
    app::Windows& Start(platform::WindowSession session)
    {
        app::Seams inSession = seams.Get();
        inSession.session = session;
        // The assignment builds the new windows before it destroys those of the previous loop
        // pass, so both exist for a moment on the same seams.
        program = std::make_unique<app::Windows>(
            inSession, uiThread, fakes::kFolder, std::vector<std::string> {});
        program->Form1->Show();
        program->Form1->FormShow();
        // Whatever the start itself said is dropped, so the tests compare only messages caused by
        // their own clicks.
        seams.dialogs.messages.clear();
        return *program;
    }
    // Something plays in the main window, as after a choice in the tree.
    void Playing(app::TForm1& main)
    {
        main.CurrentUrl = "http://radio.example/live";
        main.CurrentType = 1;
        seams.browser.location = "about:blank";
    }
    static const std::string& Line(int n) { return app::LanguageLines::ShippedEnglish().at(n); }

    // The fakes are declared before program, so they are destroyed after the windows that were
    // built on them.
    fakes::FakeSeams seams;
    fakes::FakeUiThread uiThread;
    std::unique_ptr<app::Windows> program;
};

TEST_F(WindowSessionTest, TheExternalPlayerSaysOnceThatItCannotStayOnTop)
{
    struct Case {
        const char* label;
        platform::WindowSession session;
        std::vector<std::string> messages;
    };
    for (const Case& c : std::vector<Case> {
             { "X11", platform::WindowSession::X11, {} },
             { "Xwayland", platform::WindowSession::Xwayland, {} },
             { "Wayland", platform::WindowSession::Wayland, { Line(249) } },
         }) {
        SCOPED_TRACE(c.label);
        app::Windows& windows = Start(c.session);
        // The second round catches a repeated message: under Wayland two clicks must still leave
        // one Line(249).
        for (int round = 0; round < 2; ++round) {
            Playing(*windows.Form1);
            windows.Form1->ExternClick();
            EXPECT_TRUE(windows.Form2->Visible());
            windows.Form2->Hide();
        }
        EXPECT_EQ(seams.dialogs.messages, c.messages);
    }
}

TEST_F(WindowSessionTest, TheVideoDesktopNeedsAnX11Session)
{
    for (const platform::WindowSession session :
        { platform::WindowSession::Xwayland, platform::WindowSession::Wayland }) {
        // Start does not clear these calls. Clearing them before it means that a desktop change
        // made during start-up would fail the test too.
        seams.desktopSettings.calls.clear();
        app::Windows& windows = Start(session);
        Playing(*windows.Form1);
        windows.Form1->CurrentType = app::kVideoSiteType;
        windows.Form1->VDLabelClick();
        EXPECT_FALSE(windows.Form1->VideoDesktopOn());
        EXPECT_FALSE(windows.Form1->Extrapanel.Visible());
        EXPECT_TRUE(seams.desktopSettings.calls.empty());
        EXPECT_EQ(seams.dialogs.messages, std::vector<std::string> { Line(250) });
    }
}

} // namespace
