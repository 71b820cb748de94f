// The recording device alone over the private PulseAudio server of recording_test.sh: what the
// server still holds of the sound when the device is stopped ends up in the saved wave file.
#include "RealProgram.h"
#include "platform/linux/PulseMci.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr int kWindowFrames = kRate / 100; // 10 ms
// Succeeds while nothing plays into the sound server.
constexpr const char* kNoPlayback = "[ -z \"$(pactl list short sink-inputs)\" ]";

// The power of one frequency in a stretch of samples (Goertzel).
double Power(const std::vector<double>& samples, int hz)
{
    const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
    double s1 = 0;
    double s2 = 0;
    for (const double x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// A saved 16-bit stereo wave file, 10 ms a letter: '.' silence (under -40 dBFS), 'l' a sound
// nearer 440 Hz, 'h' one nearer 880 Hz.
std::string Sketch(const fs::path& wave)
{
    std::ifstream in(wave, std::ios::binary);
    const std::string bytes { std::istreambuf_iterator<char>(in),
        std::istreambuf_iterator<char>() };
    if (bytes.size() < 44 || bytes.compare(36, 4, "data") != 0) {
        return {};
    }
    std::string sketch;
    const std::size_t windowBytes = kWindowFrames * 4;
    for (std::size_t at = 44; at + windowBytes <= bytes.size(); at += windowBytes) {
        std::vector<double> mono;
        double sum = 0;
        for (std::size_t i = at; i < at + windowBytes; i += 4) {
            const auto sample = [&](std::size_t b) {
                return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[b])
                           | static_cast<std::uint8_t>(bytes[b + 1]) << 8)
                    / 32768.0;
            };
            mono.push_back((sample(i) + sample(i + 2)) / 2);
            sum += mono.back() * mono.back();
        }
        if (std::sqrt(sum / static_cast<double>(mono.size())) < 0.01) {
            sketch += '.';
        } else {
            sketch += Power(mono, 880) > Power(mono, 440) ? 'h' : 'l';
        }
    }
    return sketch;
}

class RecordingDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("PULSE_SERVER") == nullptr) {
            GTEST_SKIP() << "run through recording_test.sh, which starts the sound server";
        }
        folder_ = integration::TestFolder(
            "device", testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        mci_.reset();
        if (!folder_.empty()) {
            fs::remove_all(folder_);
        }
    }
    int Send(const std::string& command) { return mci_->SendString(command); }

    fs::path folder_;
    std::unique_ptr<platform::PulseMci> mci_;
};

// The null sink hands its monitor the sound a block of its latency (up to seconds) at a time, so
// a stop shortly after a tone has played finds the tone's end with the server still: the device
// waits for it, and the saved file holds the tone to its end. The tone's last 100 ms are an
// octave higher, to be told apart; its start may come out a little short, as the sink takes in a
// new stream.
TEST_F(RecordingDeviceTest, AStopRightAfterAToneKeepsTheToneToItsEnd)
{
    const fs::path tone = folder_ / "tone.wav";
    ASSERT_EQ(integration::RunToEnd({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi",
                  "-i", "sine=frequency=440:duration=1.4:sample_rate=44100", "-f", "lavfi", "-i",
                  "sine=frequency=880:duration=0.1:sample_rate=44100", "-filter_complex",
                  "[0][1]concat=n=2:v=0:a=1", "-ac", "2", tone.string() }),
        0);
    mci_ = std::make_unique<platform::PulseMci>((folder_ / "MyFiles").string() + "/");
    ASSERT_EQ(Send("OPEN NEW TYPE WAVEAUDIO ALIAS mysound"), 0);
    ASSERT_EQ(
        Send("set mysound time format ms bitspersample 16 Channels 2 samplespersec 44100"), 0);
    ASSERT_EQ(Send("RECORD mysound"), 0);
    // A new stream gets nothing of the block the sink had made before it came: start the tone
    // in a later one.
    std::this_thread::sleep_for(3s);
    const pid_t player = integration::Spawn({ "paplay", tone.string() });
    ASSERT_GT(player, 0);
    // From the moment the player's stream is on the sink: a slow start must not move the stop
    // into the tone.
    for (int i = 0; i < 100 && integration::RunToEnd({ "sh", "-c", kNoPlayback }) == 0; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(1500ms + 200ms);
    const fs::path saved = folder_ / "MyFiles" / "Stream";
    EXPECT_EQ(Send("STOP mysound"), 0);
    EXPECT_EQ(Send("SAVE mysound \"" + saved.string() + "\""), 0);
    EXPECT_EQ(Send("CLOSE mysound"), 0);
    ::waitpid(player, nullptr, 0);

    const std::string sketch = Sketch(saved);
    const auto end = sketch.find_last_not_of('.');
    ASSERT_NE(end, std::string::npos) << "the tone is in the recording";
    EXPECT_EQ(sketch.front(), '.') << "the recording starts before the tone";
    EXPECT_LT(end + 1, sketch.size()) << "the recording goes on after the tone";
    // All of the last 100 ms but the windows at its edges, where sound and silence share one.
    const std::string tail = sketch.substr(end + 1 - std::min<std::size_t>(end + 1, 12), 12);
    EXPECT_GE(std::count(tail.begin(), tail.end(), 'h'), 9) << tail;
}

} // namespace
