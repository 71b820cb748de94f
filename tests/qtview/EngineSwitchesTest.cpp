/*
 * Runs EngineSwitches over a table of user switches, sandbox state and GPU state, and checks which
 * switches come out. An empty user string yields the program's own set, adjusted to the two flags;
 * any other string in the table must come back unchanged.
 */
#include "qtview/WebEngineBrowser.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineSwitchesTest, TheUsersSwitchesWinAndTheRestFollowsTheMachine)
{
    struct Case {
        const char* user;
        bool sandboxOff;
        bool noGpu;
        bool ours; // the program's switches are used
        bool noZygote;
        bool sandboxedZygoteOnly;
        bool gpuOff;
    };
    const Case cases[] = {
        // The engine refuses to start without a zygote in its sandbox.
        { "", false, false, true, false, true, false },
        { "", false, true, true, false, true, true },
        { "", true, false, true, true, false, false },
        { "", true, true, true, true, false, true },
        { "--audio-buffer-size=512", true, true, false, false, false, false },
        { "--no-zygote --no-sandbox", false, false, false, true, false, false },
    };
    for (const Case& c : cases) {
        const QByteArray switches = qtview::EngineSwitches(c.user, c.sandboxOff, c.noGpu);
        SCOPED_TRACE(std::string(c.user) + (c.sandboxOff ? " (no sandbox)" : " (sandbox)")
            + (c.noGpu ? " (no GPU)" : ""));
        // The flags then have no say: the 512 row sets both, yet expects no zygote or GPU switch,
        // and the last row has --no-zygote because the user wrote it.
        if (!c.ours) {
            EXPECT_EQ(switches, QByteArray(c.user));
        }
        EXPECT_EQ(switches.contains("--audio-buffer-size=4096"), c.ours);
        EXPECT_EQ(switches.contains("--disable-features=AudioServiceOutOfProcess"), c.ours);
        // This text does not occur inside --no-unsandboxed-zygote, so the two zygote checks stay
        // independent.
        EXPECT_EQ(switches.contains("--no-zygote"), c.noZygote);
        EXPECT_EQ(switches.contains("--no-unsandboxed-zygote"), c.sandboxedZygoteOnly);
        EXPECT_EQ(switches.contains("--disable-gpu"), c.gpuOff);
    }
}

} // namespace
