/*
 * Checks that a program started through the Linux platform classes gets the user's environment,
 * while this process keeps the values it set for itself. The fixture builds both stages in order:
 * the user's values, NoteUserEnvironment to record them, then the process's own values over them.
 * Each start runs a shell script that saves its environment to a file, which Received waits for
 * and parses. The tests change the environment of the whole test process, so TearDown has to put
 * back both the variables and the recorded state.
 */
#include "platform/linux/ChildEnvironment.h"
#include "fakes/Succeeded.h"
#include "platform/linux/LinuxChildProcesses.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxUpdateSystem.h"
#include "platform/linux/PulseVolume.h"
#include "platform/linux/XdgDesktop.h"

#include "fakes/FileBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The program's start as the user began it (none of our own variables but their own engine
// switches), then what main() and the engine's preparation add; each way the program starts
// another program runs a script that writes down the environment it got.
class ChildEnvironmentTest : public testing::Test {
public:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/zintaro-childenv-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "bin");
        // A variable that is not set gets no entry in `saved`, so TearDown leaves it unset instead
        // of setting it to an empty value.
        for (const char* name : platform::kOwnEnvironment) {
            if (const char* value = std::getenv(name)) {
                saved[name] = value;
            }
            ::unsetenv(name);
        }
        const char* path = std::getenv("PATH");
        // Copied into a string before setenv changes PATH, since the pointer from getenv may not
        // outlive that change. An unset PATH becomes an empty string.
        savedPath = path ? path : "";
        ::setenv("PATH", ((dir / "bin").string() + ":" + savedPath).c_str(), 1);

        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--user-switch", 1);
        // Has to stand between the user's switch and the values below: what is set at this moment
        // is what a child must get back.
        platform::NoteUserEnvironment();
        ::setenv("PULSE_PROP_OVERRIDE", platform::kPulsePropOverride, 1);
        ::setenv("QT_QUICK_BACKEND", "software", 1);
        ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--user-switch --no-zygote --disable-gpu", 1);
    }
    void TearDown() override
    {
        ::setenv("PATH", savedPath.c_str(), 1);
        for (const char* name : platform::kOwnEnvironment) {
            ::unsetenv(name);
        }
        // Everything was unset just before, so values a test left behind cannot survive beside the
        // restored ones.
        for (const auto& [name, value] : saved) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        // Records the restored state, so that this test's values are not handed to children
        // started later in the same process.
        platform::NoteUserEnvironment();
        fs::remove_all(dir);
    }

    // An executable script that writes its environment beside itself, as NAME.env.
    fs::path Recorder(const fs::path& path) const
    {
        // The script writes to a .part file and then renames it, so the .env file appears only
        // when it is complete and Received cannot read half of it.
        fakes::WriteBytes(path, "#!/bin/sh\nenv > \"$0.part\" && mv \"$0.part\" \"$0.env\"\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // NAME=value of what the recorder at `path` got, once it has written it.
    static std::optional<std::map<std::string, std::string>> Received(const fs::path& path)
    {
        const fs::path record = path.string() + ".env";
        // Some starts do not wait for the program, so this polls: 1000 rounds of 10 ms, about ten
        // seconds, before giving up with nullopt.
        for (int i = 0; i < 1000 && !fs::exists(record); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!fs::exists(record)) {
            return std::nullopt;
        }
        std::map<std::string, std::string> variables;
        std::istringstream lines(fakes::ReadBytes(record));
        for (std::string line; std::getline(lines, line);) {
            // Splits at the first '=', so a line A=b=c gives A the value b=c. A line without '=',
            // such as the rest of a value with line breaks, is skipped.
            if (const auto equals = line.find('='); equals != std::string::npos) {
                variables[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        return variables;
    }

    fs::path dir;
    std::string savedPath;
    std::map<std::string, std::string> saved;
};

TEST_F(ChildEnvironmentTest, EveryProgramWeStartGetsTheUsersEnvironmentBack)
{
    struct Case {
        const char* what;
        std::function<fs::path(ChildEnvironmentTest&)> start; // gives the recorder's path
    };
    const Case cases[] = {
        { "a link, through the desktop's opener",
            [](ChildEnvironmentTest& t) {
                // The recorder takes the tool's name in the folder that SetUp puts first in PATH,
                // so it is found before an installed xdg-open.
                const fs::path opener = t.Recorder(t.dir / "bin" / "xdg-open");
                platform::LinuxShell shell;
                EXPECT_TRUE(fakes::Succeeded(shell.OpenDocument("http://example.org/")));
                return opener;
            } },
        { "a converter",
            [](ChildEnvironmentTest& t) {
                const fs::path converter = t.Recorder(t.dir / "ffmpeg");
                platform::LinuxChildProcesses children;
                platform::StartedChild started = children.Start(converter.string(), { "-y" });
                EXPECT_NE(started.process, nullptr) << started.error;
                if (started.process) {
                    static_cast<void>(started.process->Reap());
                }
                return converter;
            } },
        { "the desktop's MIME database",
            [](ChildEnvironmentTest& t) {
                const fs::path tool = t.Recorder(t.dir / "bin" / "update-mime-database");
                // Both folders lie in the test's directory, which keeps the registration out of
                // the real home.
                platform::XdgFolders folders;
                folders.configHome = (t.dir / "config").string();
                folders.dataHome = (t.dir / "data").string();
                platform::XdgFileAssociations associations(folders);
                // The result is dropped because this case only needs the tool to be started; the
                // recorder builds no database.
                static_cast<void>(associations.RegisterFileTypes("/opt/Zintaro"));
                return tool;
            } },
        { "the update script",
            [](ChildEnvironmentTest& t) {
                const fs::path script = t.Recorder(t.dir / "update.sh");
                platform::LinuxUpdateSystem system;
                EXPECT_TRUE(
                    fakes::Succeeded(system.StartSwapScript(script.string(), t.dir.string())));
                return script;
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto received = Received(c.start(*this));
        ASSERT_TRUE(received.has_value()) << "the program never ran";
        // The at() in the message is evaluated only when the check fails, and then the key is
        // there; otherwise it would throw.
        EXPECT_FALSE(received->contains("PULSE_PROP_OVERRIDE"))
            << "its sound would pass for ours: " << received->at("PULSE_PROP_OVERRIDE");
        EXPECT_FALSE(received->contains("QT_QUICK_BACKEND"));
        EXPECT_FALSE(received->contains("QT_XCB_GL_INTEGRATION"));
        // This variable has to come back shortened, not vanish: the two switches added in SetUp go
        // and the user's one stays. The count() guard turns a missing variable into a readable
        // failure instead of an exception.
        EXPECT_EQ(received->count("QTWEBENGINE_CHROMIUM_FLAGS")
                ? received->at("QTWEBENGINE_CHROMIUM_FLAGS")
                : "(unset)",
            "--user-switch");
        EXPECT_EQ(received->count("PATH") ? received->at("PATH") : "(unset)", std::getenv("PATH"))
            << "the rest is ours as it is";
    }
}

TEST_F(ChildEnvironmentTest, AValueTheUserGaveComesBackAsTheUserGaveIt)
{
    ::setenv("PULSE_PROP_OVERRIDE", "media.role='music'", 1);
    ::setenv("QT_QUICK_BACKEND", "opengl", 1);
    // Replaces what SetUp recorded. The user's values have to be in place before this call, and
    // the process's own are set over them afterwards.
    platform::NoteUserEnvironment();
    ::setenv("PULSE_PROP_OVERRIDE", platform::kPulsePropOverride, 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);

    const fs::path opener = Recorder(dir / "bin" / "xdg-open");
    platform::LinuxShell shell;
    ASSERT_TRUE(fakes::Succeeded(shell.OpenDocument("http://example.org/")));
    const auto received = Received(opener);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->at("PULSE_PROP_OVERRIDE"), "media.role='music'");
    EXPECT_EQ(received->at("QT_QUICK_BACKEND"), "opengl");
    EXPECT_EQ(std::getenv("PULSE_PROP_OVERRIDE"), std::string(platform::kPulsePropOverride))
        << "our own stays as it is, for the engine's helpers";
}

} // namespace
