/*
 * Checks that platform::LinuxShell hands an address to xdg-open unchanged, and what it reports
 * when that program cannot be found. SetUp puts a script in front of PATH that records its
 * arguments, and Received waits for that record, since the script may still be running when
 * OpenDocument returns.
 */
#include "platform/linux/LinuxShell.h"
#include "fakes/FileBytes.h"
#include "fakes/Succeeded.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fake xdg-open first on PATH that writes down each argument it gets, one a line.
class LinuxShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zintaro-shell-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "bin");
        // The record lies beside the script as xdg-open.args. The closing "end" line tells
        // Received that all arguments were written.
        fakes::WriteBytes(dir / "bin" / "xdg-open",
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.args\"; done\n"
            "echo end >> \"$0.args\"\n");
        ::chmod((dir / "bin" / "xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        ::setenv("PATH", ((dir / "bin").string() + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override
    {
        ::setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(dir);
    }
    // What the fake received, once it has ended.
    std::string Received() const
    {
        const fs::path record = dir / "bin" / "xdg-open.args";
        // 1000 tries of 10 ms give the script about ten seconds.
        for (int i = 0; i < 1000; ++i) {
            const std::string text = fakes::ReadBytes(record);
            if (text.ends_with("end\n")) {
                return text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "(xdg-open never ended)";
    }

    fs::path dir;
    std::string savedPath;
    platform::LinuxShell shell;
};

TEST_F(LinuxShellTest, TheAddressArrivesAsOneArgumentThatNoShellReads)
{
    // If a shell read this address, the semicolon or the $( ) would run touch and create one of
    // the two files checked below.
    const std::string address = "http://e/a?x=1;touch " + (dir / "semicolon").string()
        + "&y=$(touch " + (dir / "substituted").string() + ")'\"` *";
    EXPECT_TRUE(fakes::Succeeded(shell.OpenDocument(address)));
    EXPECT_EQ(Received(), address + "\nend\n");
    EXPECT_FALSE(fs::exists(dir / "semicolon"));
    EXPECT_FALSE(fs::exists(dir / "substituted"));
}

TEST_F(LinuxShellTest, WithoutXdgOpenTheFailureCarriesTheSystemText)
{
    ::setenv("PATH", (dir / "nowhere").c_str(), 1);
    // PATH now names a single folder that does not exist, so an installed xdg-open is not found
    // either.
    EXPECT_EQ(shell.OpenDocument("http://e/").error(), "xdg-open: No such file or directory");
}

} // namespace
