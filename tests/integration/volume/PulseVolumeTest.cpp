// Runs under private_pulse.sh: PULSE_SERVER names a private server with the null sink
// zintaro_null and the stream-restore memory.
#include "platform/linux/PulseVolume.h"
#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer {};
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
            out += buffer.data();
        }
        ::pclose(pipe);
    }
    return out;
}

// The raw front-left volumes of the sink inputs whose application id is id, in pactl's order.
std::vector<long> StreamVolumes(const std::string& id)
{
    std::vector<long> volumes;
    const std::string list = Output("pactl list sink-inputs");
    const std::regex entry(R"(Sink Input #\d+)");
    auto begin = std::sregex_iterator(list.begin(), list.end(), entry);
    std::vector<std::size_t> starts;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        starts.push_back(static_cast<std::size_t>(it->position()));
    }
    starts.push_back(list.size());
    const std::regex volume(R"(Volume: front-left: (\d+) )");
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const std::string block = list.substr(starts[i], starts[i + 1] - starts[i]);
        std::smatch m;
        if (block.find("application.id = \"" + id + "\"") != std::string::npos
            && std::regex_search(block, m, volume)) {
            volumes.push_back(std::stol(m[1]));
        }
    }
    return volumes;
}

long SinkVolume()
{
    const std::string text = Output("pactl get-sink-volume zintaro_null");
    std::smatch m;
    const std::regex volume(R"(front-left: (\d+) )");
    return std::regex_search(text, m, volume) ? std::stol(m[1]) : -1;
}

// A playback stream of silence, marked with the given application id, ended with the test.
class Player {
public:
    explicit Player(const std::string& id)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        env.push_back("PULSE_PROP_OVERRIDE=application.id='" + id + "'");
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string program = "pacat";
        std::string playback = "--playback";
        std::string source = "/dev/zero";
        char* argv[] = { program.data(), playback.data(), source.data(), nullptr };
        if (::posix_spawnp(&pid_, "pacat", nullptr, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
        }
    }
    ~Player()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Polls until pred holds, for a few seconds at most.
template <class Pred> bool Eventually(Pred pred)
{
    for (int i = 0; i < 100; ++i) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

class MainWindowOverPulse : public fakes::MainWindowFixture {
protected:
    // Starts the main window with the real volume, as the program does.
    void Start(platform::WaveVolume& volume)
    {
        form.reset();
        state = std::make_unique<app::SharedState>(seams.files, fakes::kFolder);
        app::Seams s = seams.Get();
        const app::Seams withVolume { s.files, s.clock, s.dialogs, s.metrics, s.shell, s.keys,
            s.mainBrowser, s.net, s.children, s.programFiles, s.mci, s.autostart, s.associations,
            volume, s.externalBrowser };
        app::LoadStartupLines(*state, withVolume);
        form = std::make_unique<app::TForm1>(
            withVolume, *state, fakes::kFolder, std::vector<std::string> {});
        form->FormCreate();
        form->Show();
    }
    void Drag(int knobLeft)
    {
        ui::MouseEvent event;
        event.x = form->Streampanel.Left() + form->Optionspanel.Left() + 5 + knobLeft;
        event.leftHeld = true;
        form->Volubar.OnMouseMoveAt(event);
    }
};

TEST_F(MainWindowOverPulse, TheLevelSetSurvivesARestart)
{
    {
        platform::PulseVolume volume;
        Start(volume);
        EXPECT_EQ(form->Volubar.Left(), 269) << "nothing remembered yet: full volume";
        form.reset();
    }
    // The knob writes 655, 9825 and 65500; read back, a percentage puts the knob's centre at
    // twice its value from the track's start, which for 15 % and 100 % is a pixel left of
    // where the drag left it.
    const std::pair<int, int> cases[] = { { 71, 71 }, { 100, 99 }, { 270, 269 } };
    for (const auto& [dragTo, knobAfterRestart] : cases) {
        {
            platform::PulseVolume volume;
            Start(volume);
            Drag(dragTo);
            form.reset();
        }
        platform::PulseVolume volume;
        Start(volume);
        EXPECT_EQ(form->Volubar.Left(), knobAfterRestart) << "dragged to " << dragTo;
        form.reset();
    }
}

TEST(PulseVolumeTest, OnlyOurStreamsFollowTheLevelNeverTheMaster)
{
    const long master = SinkVolume();
    ASSERT_GT(master, 0);
    Player ours("zintaro");
    Player other("someone-else");
    ASSERT_TRUE(ours.Started() && other.Started());
    ASSERT_TRUE(Eventually([] { return StreamVolumes("zintaro").size() == 1; }));

    platform::PulseVolume volume;
    ASSERT_TRUE(volume.GetWaveVolume().has_value());
    // Many values in a row, as a drag sends them: the last one stays.
    for (std::uint32_t word = 655; word <= 9825; word += 655) {
        EXPECT_TRUE(volume.SetWaveVolume(word | (word << 16)));
    }
    const long expected = (9825L * 65536 + 65535 / 2) / 65535;
    EXPECT_TRUE(Eventually([&] {
        return StreamVolumes("zintaro") == std::vector<long> { expected };
    })) << Output("pactl list sink-inputs");

    // A stream that starts later gets the level too.
    Player later("zintaro");
    EXPECT_TRUE(Eventually([&] {
        return StreamVolumes("zintaro") == std::vector<long> { expected, expected };
    })) << Output("pactl list sink-inputs");
    EXPECT_EQ(StreamVolumes("someone-else"), std::vector<long> { 65536 });
    EXPECT_EQ(SinkVolume(), master);
}

// A sound server of the test's own, which it can end and start again on the same socket, with
// its own memory kept over the restart; PULSE_SERVER names it while it lives.
class RestartableServer {
public:
    RestartableServer()
    {
        char tmpl[] = "/tmp/zintaro-pulse-XXXXXX";
        if (::mkdtemp(tmpl) != nullptr) {
            dir_ = tmpl;
        }
        const char* server = std::getenv("PULSE_SERVER");
        saved_ = server ? server : "";
        ::setenv("PULSE_SERVER", ("unix:" + dir_ + "/native").c_str(), 1);
    }
    ~RestartableServer()
    {
        Stop();
        ::setenv("PULSE_SERVER", saved_.c_str(), 1);
        static_cast<void>(std::system(("rm -rf '" + dir_ + "'").c_str()));
    }
    RestartableServer(const RestartableServer&) = delete;
    RestartableServer& operator=(const RestartableServer&) = delete;

    bool Start()
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_")) {
                env.push_back(entry);
            }
        }
        env.push_back("HOME=" + dir_);
        env.push_back("XDG_RUNTIME_DIR=" + dir_);
        env.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
        std::vector<std::string> args { "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
            "--use-pid-file=no", "-F", "/dev/null",
            "--load=module-null-sink sink_name=zintaro_restart",
            "--load=module-native-protocol-unix socket=" + dir_ + "/native auth-anonymous=1",
            "--load=module-stream-restore restore_device=false" };
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int error
            = ::posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            pid_ = -1;
            return false;
        }
        for (int i = 0; i < 200; ++i) {
            if (Output("pactl info 2>/dev/null").find("Server Name") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Ends the server by its pid, as an upgrade or "pulseaudio -k" would.
    void Stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    std::string dir_;
    std::string saved_;
    pid_t pid_ = -1;
};

// Waits for a reconnection: the first retry comes soon, later ones less often.
template <class Pred> bool WithinAWhile(Pred pred)
{
    for (int i = 0; i < 600; ++i) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

TEST(PulseVolumeTest, TheSliderFindsTheServerAgainAfterItRestarts)
{
    RestartableServer server;
    ASSERT_TRUE(server.Start());
    platform::PulseVolume volume;
    ASSERT_TRUE(volume.GetWaveVolume().has_value());

    server.Stop();
    // Set while no server is there: it reaches the next one.
    EXPECT_TRUE(WithinAWhile([&] { return !volume.SetWaveVolume(0x26612661u); }))
        << "the loss of the server went unnoticed";
    ASSERT_TRUE(server.Start());
    Player ours("zintaro");
    ASSERT_TRUE(ours.Started());
    const long fifteen = (9825L * 65536 + 65535 / 2) / 65535;
    EXPECT_TRUE(WithinAWhile([&] {
        return StreamVolumes("zintaro") == std::vector<long> { fifteen };
    })) << Output("pactl list sink-inputs");

    // And a drag now moves the stream at once, as before the restart.
    EXPECT_TRUE(WithinAWhile([&] { return volume.SetWaveVolume(0xFFDCFFDCu); }));
    const long full = (65500L * 65536 + 65535 / 2) / 65535;
    EXPECT_TRUE(WithinAWhile([&] {
        return StreamVolumes("zintaro") == std::vector<long> { full };
    })) << Output("pactl list sink-inputs");

    // Both levels went to the server's memory as well: a start after another restart finds the
    // last one.
    server.Stop();
    ASSERT_TRUE(server.Start());
    platform::PulseVolume later;
    const std::optional<std::uint32_t> remembered = later.GetWaveVolume();
    ASSERT_TRUE(remembered.has_value());
    EXPECT_EQ((*remembered & 0xFFFFu) / 655, 100u);
}

TEST(PulseVolumeTest, NoSoundServerMeansNoVolumeToControl)
{
    const std::string saved = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
    ::setenv("PULSE_SERVER", "unix:/nonexistent/zintaro-native", 1);
    {
        platform::PulseVolume volume;
        EXPECT_FALSE(volume.GetWaveVolume().has_value());
        EXPECT_FALSE(volume.SetWaveVolume(0x10001u));
    }
    ::setenv("PULSE_SERVER", saved.c_str(), 1);
}

} // namespace
