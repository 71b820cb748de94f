// The CPU time of the program's recording: the recording device over the sound server records
// the default output's monitor for a while, stops and saves the wave file, with the same
// commands the recording window sends. bench/run measures `parec` recording the same source to
// a file over the same time as the reference.
//
//     zintaro_bench_record SECONDS FOLDER
//
// Prints "record SECONDS CPU_MICROS WAVE_BYTES"; exits 2 when the recording fails.
#include "platform/linux/PulseMci.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

double CpuMicros()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto micros = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SECONDS FOLDER\n", argv[0]);
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const std::string folder = std::string(argv[2]) + "/";
    const std::string wave = folder + "recording.wav";
    const double before = CpuMicros();
    int failed = 0;
    {
        platform::PulseMci mci(folder);
        failed |= mci.SendString("OPEN NEW TYPE WAVEAUDIO ALIAS mysound");
        failed |= mci.SendString(
            "set mysound time format ms bitspersample 16 Channels 2 samplespersec 44100");
        failed |= mci.SendString("RECORD mysound");
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        failed |= mci.SendString("STOP mysound");
        failed |= mci.SendString("SAVE mysound \"" + wave + "\"");
        failed |= mci.SendString("CLOSE mysound");
    }
    const double cpu = CpuMicros() - before;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(wave, ec);
    if (failed != 0 || ec || bytes < 44100u * 4u * static_cast<unsigned>(seconds) / 2u) {
        std::fprintf(stderr, "the recording failed (%d, %ju bytes)\n", failed,
            ec ? std::uintmax_t { 0 } : bytes);
        return 2;
    }
    std::printf("record %d %.0f %ju\n", seconds, cpu, bytes);
    return 0;
}
