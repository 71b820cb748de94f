#include "qtview/WebEngineBrowser.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineSwitchesTest, TheUsersSwitchesWinAndNoZygoteOnlyWithoutTheSandbox)
{
    struct Case {
        const char* user;
        bool sandboxOff;
        bool ours; // the program's switches are used
        bool noZygote;
    };
    const Case cases[] = {
        { "", false, true, false }, // the engine refuses to start without a zygote in its sandbox
        { "", true, true, true },
        { "--audio-buffer-size=512", true, false, false },
        { "--no-zygote --no-sandbox", false, false, true },
    };
    for (const Case& c : cases) {
        const QByteArray switches = qtview::EngineSwitches(c.user, c.sandboxOff);
        SCOPED_TRACE(std::string(c.user) + (c.sandboxOff ? " (no sandbox)" : " (sandbox)"));
        if (!c.ours) {
            EXPECT_EQ(switches, QByteArray(c.user));
        }
        EXPECT_EQ(switches.contains("--audio-buffer-size=4096"), c.ours);
        EXPECT_EQ(switches.contains("--disable-features=AudioServiceOutOfProcess"), c.ours);
        EXPECT_EQ(switches.contains("--no-zygote"), c.noZygote);
    }
}

} // namespace
