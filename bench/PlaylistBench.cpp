// Loading a 100,000-entry playlist into the tree (the progress strip shown and hidden again)
// against reading and splitting the same file; and comparing two identical full-HD captures
// against memcmp of the same buffers.
#include "BenchProgram.h"
#include "BenchTiming.h"

#include "app/mainwindow/Hauptform.h"
#include "catalogue/Captures.h"
#include "catalogue/mStream.h"
#include "fakes/FakeSeams.h"
#include "platform/linux/LinuxFiles.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>

int main()
{
    bench::KeepHeap();
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += "0Entry " + std::to_string(i) + "\r\n#Uhttps://radio.example.org/"
            + std::to_string(i) + "/stream.mp3\r\n#T" + std::to_string(1 + i % 3) + "\r\n";
    }
    bench::BenchProgram program;
    const std::string playlist = program.Write("big.tpl", text);
    app::TForm1& form = program.Create();
    platform::LinuxFiles& files = program.Files();

    // The reference first, so that both run with the allocator in the same state.
    std::size_t sink = 0;
    const double readSplit = bench::MedianMicros(
        15, [&] { sink += app::SplitLines(files.ReadAll(playlist).data).size(); });
    const double load = bench::MedianMicros(
        15, [&] { form.List.Clear(); },
        [&] { form.StreamObject().LoadPlaylist(playlist, catalogue::Stream::Report::Quiet); });
    if (form.List.RootCount() != 100000 || form.Loadpanel.Visible()) {
        std::fprintf(stderr, "the playlist did not load\n");
        return 2;
    }
    int status = 0;
    status |= bench::Report(
        "load a 100,000-entry playlist", load, "read and split the file", readSplit, 3.0);

    platform::Picture24 a { 1920, 1080, std::vector<std::uint8_t>(1920 * 1080 * 3) };
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        a.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
    }
    const platform::Picture24 b = a;
    bool same = true;
    const double compare = bench::MedianMicros(101, [&] { same &= catalogue::SamePicture(a, b); });
    int zero = 0;
    const double reference = bench::MedianMicros(
        101, [&] { zero |= std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()); });
    if (!same || zero != 0) {
        return 2;
    }
    status |= bench::Report("compare two identical 1920x1080 captures", compare,
        "memcmp of the same buffers", reference, 2.0);
    std::printf("(%zu lines read)\n", sink / 15);
    return status;
}
