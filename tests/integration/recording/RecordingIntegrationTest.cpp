// Recording what the computer plays through the real parts: a private PulseAudio server (the
// test script starts it, with a null sink as its default output), the program's recording
// device over it, and Debian's ffmpeg. A 440 Hz tone is played into the sink while the
// recording window records, directly and between two clock times.
#include "RealProgram.h"
#include "platform/linux/PulseMci.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using integration::RunToEnd;
using integration::Spawn;

// The sound of an MP3 as mono samples at 44.1 kHz, decoded by ffmpeg.
std::vector<double> Decode(const fs::path& mp3, const fs::path& raw)
{
    if (RunToEnd({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", mp3.string(), "-ac", "1", "-ar",
            "44100", "-f", "s16le", raw.string() })
        != 0) {
        return {};
    }
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes { std::istreambuf_iterator<char>(in),
        std::istreambuf_iterator<char>() };
    std::vector<double> samples;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto value = static_cast<std::int16_t>(
            static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8);
        samples.push_back(value / 32768.0);
    }
    return samples;
}

double RmsDbfs(const std::vector<double>& samples)
{
    double sum = 0;
    for (const double s : samples) {
        sum += s * s;
    }
    return 10 * std::log10(sum / static_cast<double>(samples.size()) + 1e-20);
}

// The frequency, in 1 Hz steps over 100-2000 Hz, with the most energy (Goertzel).
int PeakHz(const std::vector<double>& samples)
{
    int best = 0;
    double bestPower = -1;
    for (int hz = 100; hz <= 2000; ++hz) {
        const double w = 2 * M_PI * hz / 44100.0;
        const double coefficient = 2 * std::cos(w);
        double s1 = 0;
        double s2 = 0;
        for (const double x : samples) {
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

class RecordingIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("PULSE_SERVER") == nullptr) {
            GTEST_SKIP() << "run through recording_test.sh, which starts the sound server";
        }
        folder_ = integration::TestFolder(
            "recording", testing::UnitTest::GetInstance()->current_test_info()->name());
        tone_ = folder_ / "tone.wav";
        ASSERT_EQ(
            RunToEnd({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=60:sample_rate=44100", "-ac", "2", tone_.string() }),
            0);
        mci_ = std::make_unique<platform::PulseMci>((folder_ / "MyFiles").string() + "/");
        program_ = std::make_unique<integration::RealProgram>(folder_, mci_.get());
        OnUi([this] { program_->windows->Form1->Streamcaption.SetCaption("Tone"); });
        // The tone plays into the null sink for as long as the test needs it.
        player_ = Spawn({ "paplay", tone_.string() });
        ASSERT_GT(player_, 0);
        std::this_thread::sleep_for(300ms);
    }
    void TearDown() override
    {
        if (player_ > 0) {
            ::kill(player_, SIGTERM);
            ::waitpid(player_, nullptr, 0);
        }
        program_.reset();
        mci_.reset();
        if (!folder_.empty()) {
            fs::remove_all(folder_);
        }
    }
    void OnUi(const std::function<void()>& fn) { ASSERT_TRUE(program_->OnUi(fn)); }
    recording::TForm4& Window() { return *program_->windows->Form4; }
    // The window's caption after the program's name: its status line.
    std::string StatusLine()
    {
        std::string caption;
        OnUi([&] { caption = Window().Caption(); });
        return caption.substr(caption.find(" - ") + 3);
    }
    std::vector<std::string> RecordingFiles()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / "MyFiles")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    void DirectRecording(std::chrono::seconds length)
    {
        OnUi([this] { Window().Startbut1.OnClick(); });
        std::this_thread::sleep_for(length);
        OnUi([this] { Window().Stopbut1.OnClick(); });
    }

    // The MP3 holds the tone: loud enough, at its pitch.
    void ExpectTheTone(const fs::path& mp3)
    {
        ASSERT_TRUE(fs::exists(mp3)) << mp3;
        const std::vector<double> samples = Decode(mp3, folder_ / "decoded.raw");
        ASSERT_GT(samples.size(), 44100U) << "at least a second of sound";
        // The middle second: away from the edges of the recording.
        const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
        const std::vector<double> second(middle - 22050, middle + 22050);
        EXPECT_GT(RmsDbfs(second), -30.0);
        EXPECT_NEAR(PeakHz(second), 440, 5);
        EXPECT_FALSE(fs::exists(folder_ / "MyFiles" / "Stream")) << "no intermediate file stays";
        for (const auto& entry : fs::directory_iterator(folder_ / "MyFiles")) {
            EXPECT_TRUE(entry.path().extension() == ".mp3") << entry.path();
        }
    }

    std::unique_ptr<platform::PulseMci> mci_;
    fs::path folder_;
    fs::path tone_;
    pid_t player_ = -1;
    std::unique_ptr<integration::RealProgram> program_;
};

TEST_F(RecordingIntegrationTest, ADirectRecordingOfWhatPlaysGivesAnMp3OfTheTone)
{
    OnUi([this] { Window().Startbut1.OnClick(); });
    std::this_thread::sleep_for(4s);
    OnUi([this] { Window().Stopbut1.OnClick(); });
    OnUi([this] { EXPECT_EQ(program_->fakes.dialogs.messages, std::vector<std::string> {}); });
    ExpectTheTone(folder_ / "MyFiles" / "Tone 15.12.2026 14.05h-14.05h.mp3");
}

TEST_F(RecordingIntegrationTest, ATimedRecordingStartsAndEndsByTheClock)
{
    OnUi([this] {
        Window().Start1.SetText("14");
        Window().Start2.SetText("06");
        Window().Stop1.SetText("14");
        Window().Stop2.SetText("07");
        Window().Startbut2.OnClick();
    });
    for (const char* time : { "14:05:59", "14:06:00", "14:06:01" }) {
        OnUi([this, time] {
            program_->fakes.clock.time = time;
            Window().Rectimer.Tick();
        });
    }
    std::this_thread::sleep_for(4s);
    for (const char* time : { "14:06:59", "14:07:00" }) {
        OnUi([this, time] {
            program_->fakes.clock.time = time;
            Window().Rectimer.Tick();
        });
    }
    OnUi([this] { EXPECT_FALSE(Window().Rectimer.Enabled()); });
    ExpectTheTone(folder_ / "MyFiles" / "Tone 15.12.2026 14.06h-14.07h.mp3");
}

// Converters that leave part of an MP3 behind and fail: the cut file goes, the sound stays as a
// wave file under the recording's name, and the window says so rather than "Finished".
struct CutConverter {
    const char* name;
    const char* script; // stands in for FFMPEG.exe in the program folder
};

class CutConversionTest : public RecordingIntegrationTest,
                          public testing::WithParamInterface<CutConverter> { };

TEST_P(CutConversionTest, KeepsTheRecordingAsAWaveFile)
{
    const fs::path converter = folder_ / "FFMPEG.exe";
    {
        std::ofstream out(converter);
        out << GetParam().script;
    }
    fs::permissions(converter, fs::perms::owner_all, fs::perm_options::add);
    DirectRecording(4s);
    const std::string kept = "Tone 15.12.2026 14.05h-14.05h.wav";
    EXPECT_EQ(StatusLine(), "Conversion failed: the recording is kept as " + kept);
    EXPECT_EQ(RecordingFiles(), std::vector<std::string> { kept }) << "no cut MP3, no Stream";
    OnUi([this] { EXPECT_EQ(program_->fakes.dialogs.messages, std::vector<std::string> {}); });
    const std::vector<double> samples = Decode(folder_ / "MyFiles" / kept, folder_ / "kept.raw");
    ASSERT_GT(samples.size(), 44100U) << "at least a second of sound";
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    const std::vector<double> second(middle - 22050, middle + 22050);
    EXPECT_GT(RmsDbfs(second), -30.0);
    EXPECT_NEAR(PeakHz(second), 440, 5);
}

INSTANTIATE_TEST_SUITE_P(Converters, CutConversionTest,
    testing::Values(CutConverter { "HalfAFileThenAnError",
                        "#!/bin/sh\nfor last; do :; done\nprintf 'ID3 cut short' > \"$last\"\n"
                        "exit 1\n" },
        // A full disk: ffmpeg itself, under a file size limit of 8 KiB.
        CutConverter {
            "FfmpegOverAFileSizeLimit", "#!/bin/sh\nulimit -f 16\nexec ffmpeg \"$@\"\n" }),
    [](const testing::TestParamInfo<CutConverter>& param) {
        return std::string(param.param.name);
    });

// No sound server to record from: no file is made, and the failure is the window's last word.
TEST_F(RecordingIntegrationTest, WithoutASoundServerNothingIsMade)
{
    struct ServerGone {
        const std::string server = std::getenv("PULSE_SERVER");
        explicit ServerGone(const fs::path& socket)
        {
            ::setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);
        }
        ~ServerGone() { ::setenv("PULSE_SERVER", server.c_str(), 1); }
    } gone(folder_ / "no-server");
    DirectRecording(1s);
    EXPECT_EQ(StatusLine(), "Recording failed: no sound server");
    EXPECT_EQ(RecordingFiles(), std::vector<std::string> {});
    OnUi([this] { EXPECT_TRUE(Window().Startbut1.Enabled()); });
}

// The program's close sequence in the middle of a direct recording: it returns, the capture
// ends with the device, no process of the program's is left, and the settings keep every line.
TEST_F(RecordingIntegrationTest, ClosingDuringARecordingLeavesNothingRunning)
{
    const auto settingsText = [this] {
        std::ifstream in(folder_ / "Options.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string settings = settingsText();
    ASSERT_NE(settings, "");
    OnUi([this] { Window().Startbut1.OnClick(); });
    std::this_thread::sleep_for(1s);
    OnUi([this] {
        EXPECT_FALSE(Window().Startbut1.Enabled()) << "the recording is under way";
        EXPECT_EQ(program_->fakes.dialogs.messages, std::vector<std::string> {});
    });

    program_.reset();
    mci_.reset();

    EXPECT_EQ(settingsText(), settings);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos || close + 4 >= text.size()) {
            continue;
        }
        std::istringstream fields(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == getpid() && state != 'Z' && pid != std::to_string(player_)) {
            left.push_back(text.substr(0, close + 1));
        }
    }
    EXPECT_EQ(left, std::vector<std::string> {});
}

} // namespace
