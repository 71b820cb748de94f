// The one way a converter is run: how each of its ends is told, and that every child started is
// registered for the close, looked at between pauses and reaped.
#include "base/Converter.h"
#include "fakes/FakeDownloads.h"
#include "fakes/FakeWorkerHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Way = app::ConverterEnd::Way;
using platform::ChildEnd;
using Strings = std::vector<std::string>;

const std::string kFolder = "/prog/";

struct RunConverterTest : testing::Test {
    fakes::FakeChildProcesses children;
    fakes::FakeProgramFiles programFiles;
    fakes::FakeWorkerHost host;
    fakes::FakePause pause;
    int looks = 0;
    int stopAtLook = 0; // the look at which the caller wants the converter ended; 0: never

    app::ConverterEnd Run()
    {
        return app::RunConverter(
            app::ConverterServices { children, programFiles, kFolder, host, pause }, "FFMPEG.exe",
            "-i \"/p/a b.flv\" \"/p/a b.mp3\"", [this] {
                return ++looks == stopAtLook ? app::ConverterWatch::Stop
                                             : app::ConverterWatch::Continue;
            });
    }
};

struct EndCase {
    const char* what;
    bool installed; // ffmpeg is on the search path
    std::string startError; // the start fails with it
    int endsAtPoll; // the child ends by itself at this look; 0: never
    ChildEnd childEnd; // and ends so
    int stopAtLook;
    app::ConverterEnd expected;
    int looks;
    int pauses;
};

class ConverterEndTest : public RunConverterTest, public testing::WithParamInterface<EndCase> { };

TEST_P(ConverterEndTest, TellsHowTheConverterEnded)
{
    const EndCase& c = GetParam();
    if (!c.installed) {
        programFiles.executables.clear();
    }
    children.startError = c.startError;
    children.endAtOnce = false;
    children.onStart = [&c](const std::string&, const std::vector<std::string>&,
                           fakes::FakeChildProcess& child) {
        child.end = c.childEnd;
        child.onPoll = [&child, &c](int poll) {
            if (poll == c.endsAtPoll) {
                child.ended = true;
            }
        };
    };
    stopAtLook = c.stopAtLook;

    EXPECT_EQ(Run(), c.expected);
    EXPECT_EQ(looks, c.looks);
    EXPECT_EQ(pause.waits,
        std::vector<std::chrono::milliseconds>(
            static_cast<std::size_t>(c.pauses), std::chrono::milliseconds(50)));
    if (c.expected.way == Way::NotFound || c.expected.way == Way::NotStarted) {
        EXPECT_TRUE(host.ends.empty()) << "nothing to register";
        EXPECT_TRUE(host.reaped.empty());
        return;
    }
    ASSERT_EQ(children.started.size(), 1U);
    EXPECT_EQ(children.started[0].program, "/usr/bin/ffmpeg");
    EXPECT_EQ(children.started[0].arguments, (Strings { "-i", "/p/a b.flv", "/p/a b.mp3" }));
    EXPECT_EQ(children.started[0].process->killed.load(), c.expected.way == Way::Stopped);
    EXPECT_TRUE(children.started[0].process->reaped);
    // Registered for the close, and let go under the same id once reaped.
    ASSERT_EQ(host.ends.size(), 1U);
    EXPECT_EQ(host.reaped, std::vector<int> { 1 });
}

const ChildEnd kExit0 { ChildEnd::Way::Exited, 0 };
const ChildEnd kExit1 { ChildEnd::Way::Exited, 1 };
const ChildEnd kSegv { ChildEnd::Way::Signalled, 11 };
const ChildEnd kKill { ChildEnd::Way::Signalled, 9 };

INSTANTIATE_TEST_SUITE_P(Ends, ConverterEndTest,
    testing::Values(
        EndCase { "exits_with_0", true, "", 3, kExit0, 0, { Way::Ended, kExit0, {} }, 2, 2 },
        EndCase { "exits_with_1", true, "", 1, kExit1, 0, { Way::Ended, kExit1, {} }, 0, 0 },
        EndCase { "ended_by_a_signal", true, "", 2, kSegv, 0, { Way::Ended, kSegv, {} }, 1, 1 },
        EndCase { "missing_program", false, "", 1, kExit0, 0, { Way::NotFound, {}, {} }, 0, 0 },
        EndCase { "cannot_start", true, "Permission denied", 1, kExit0, 0,
            { Way::NotStarted, {}, "Permission denied" }, 0, 0 },
        EndCase {
            "stopped_while_running", true, "", 0, kExit0, 3, { Way::Stopped, kKill, {} }, 3, 2 }),
    [](const testing::TestParamInfo<EndCase>& end) { return std::string(end.param.what); });

TEST_F(RunConverterTest, AConverterInTheProgramFolderIsPreferred)
{
    programFiles.executables.insert("/prog/FFMPEG.exe");
    EXPECT_EQ(Run(), (app::ConverterEnd { Way::Ended, kExit0, {} }));
    ASSERT_EQ(children.started.size(), 1U);
    EXPECT_EQ(children.started[0].program, "/prog/FFMPEG.exe");
}

// The close ends the converter through the registry, from outside the run: the run sees a
// child ended by a signal, and it is the caller who knows that the program is closing.
TEST_F(RunConverterTest, TheCloseEndsTheConverterThroughTheRegistry)
{
    children.endAtOnce = false;
    pause.onWait = [this](int wait) {
        if (wait == 2) {
            const std::lock_guard lock(host.mutex);
            host.ends.at(0)();
        }
    };
    EXPECT_EQ(Run(), (app::ConverterEnd { Way::Ended, kKill, {} }));
    EXPECT_EQ(looks, 2);
    EXPECT_TRUE(children.started[0].process->reaped);
    EXPECT_EQ(host.reaped, std::vector<int> { 1 });
}

} // namespace
