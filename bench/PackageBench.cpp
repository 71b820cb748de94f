// Expanding a stream node of the last category of a 100,000-line package, against reading and
// splitting the same file into lines. Each expansion reads the whole package again, so the
// budget is a small multiple of that reading.
#include "BenchProgram.h"
#include "BenchTiming.h"

#include "app/mainwindow/Hauptform.h"
#include "catalogue/mStream.h"
#include "fakes/FakeSeams.h"
#include "platform/linux/LinuxFiles.h"

#include <cstdio>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

// Categories of subcategories of streams with two address blocks each, about 100,000 lines.
std::string GeneratePackage(int targetLines)
{
    std::string text;
    int lines = 0;
    auto add = [&](const std::string& line) {
        text += line;
        text += "\r\n";
        ++lines;
    };
    for (int c = 0; lines < targetLines; ++c) {
        add("0Category " + std::to_string(c));
        for (int s = 0; s < 10; ++s) {
            add("1Subcategory " + std::to_string(c) + "." + std::to_string(s));
            for (int t = 0; t < 10; ++t) {
                add("2Stream " + std::to_string(c) + "." + std::to_string(s) + "."
                    + std::to_string(t));
                for (int b = 0; b < 2; ++b) {
                    add("#U=https://radio.example.org/" + std::to_string(c) + "/"
                        + std::to_string(t) + "/" + std::to_string(b) + "/stream.mp3");
                    add("#B=" + std::to_string(128 / (b + 1)));
                    add("#T=1");
                    add(b == 0 ? "#--" : "#PAhttps://radio.example.org/");
                }
            }
        }
    }
    return text;
}

} // namespace

using bench::BenchProgram;

int main()
{
    bench::KeepHeap();
    BenchProgram program;
    const std::string package = program.Write("Holvendrix_eng.tsl", GeneratePackage(100000));
    app::TForm1& form = program.Create();
    platform::LinuxFiles& files = program.Files();

    ui::TreeNode* last = form.List.Root(form.List.RootCount() - 1);
    form.List.UserDoubleClick(last->Item(last->Count() - 1));
    ui::TreeNode* sub = last->Item(last->Count() - 1);
    ui::TreeNode* stream = sub->Item(sub->Count() - 1);

    const double expand = bench::MedianMicros(15, [&] {
        // Back to unfilled, then the expansion the user would make.
        form.List.DeleteChildren(*stream);
        form.List.AddChild(stream, "Dummy");
        form.List.UserDoubleClick(stream);
    });
    if (stream->Count() != 2) {
        std::fprintf(stderr, "the stream did not fill\n");
        return 2;
    }
    std::size_t sink = 0;
    const double readSplit = bench::MedianMicros(
        15, [&] { sink += app::SplitLines(files.ReadAll(package).data).size(); });
    std::printf("package lines: %zu\n", sink / 15);
    return bench::Report(
        "expand a stream of the last category", expand, "read and split the file", readSplit, 3.0);
}
