// The UI thread's longest stall while five downloads report progress into a long queue: the
// downloads window over a list of 1,000 entries, shown, with five rows being worked on and five
// worker threads handing progress reports to the UI thread as fast as it takes them, each
// report one hand-over through the program's own progress callback.
//
// The measure is the longest gap between two ticks of a 1 ms timer on the UI thread: the
// longest time the event loop did not come round (input, painting and timers all wait that
// long). The reference, in the same run and over the same time, is the same window with no
// workers: an idle event loop.
// Budget: no gap above 50 ms while the workers report. It is an absolute ceiling (a pause the
// user would notice), so it is judged as such; the idle reference is printed next to it.
//
// Needs a display: run it under Xvfb with DISPLAY set, e.g.
//     Xvfb :150 -screen 0 1280x1024x24 &  DISPLAY=:150 zintaro_bench_queue_stall [SECONDS]
// SECONDS is the length of each case (default 5).
#include "BenchTiming.h"

#include "base/LanguageLines.h"
#include "downloads/DownloadContext.h"
#include "downloads/Process.h"
#include "downloads/mDownload.h"
#include "platform/Dialogs.h"
#include "platform/linux/CurlDownload.h"
#include "platform/linux/LinuxChildProcesses.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxProgramFiles.h"
#include "platform/linux/LinuxShell.h"
#include "qtview/FormView.h"
#include "qtview/Pictures.h"
#include "qtview/QtKeyState.h"
#include "qtview/QtTextMetrics.h"
#include "qtview/QtUiThread.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEntries = 1000;
constexpr int kWorkers = 5;
constexpr double kBudgetMs = 50.0;

double Millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A message would open a modal box in the program; here it means the set-up went wrong.
class PrintedDialogs final : public platform::Dialogs {
public:
    void ShowMessage(const std::string& text) override
    {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        shown = true;
    }
    bool shown = false;
};

// Nothing is resolved or converted here: the workers are the bench's own.
class NoWorkers final : public downloads::WorkerHost {
public:
    bool StartWorker(std::function<void(std::stop_token)>) override { return false; }
    int AddChildProcess(std::function<void()>) override { return 0; }
    void ChildProcessReaped(int) override { }
};

// The gaps between the ticks of a 1 ms timer on the UI thread over one measuring window.
struct Stalls {
    double maxGapMs = 0;
    double p99GapMs = 0;
    double ticksPerSecond = 0;
};

// Runs the event loop for `window` with the timer ticking: atStart runs on the UI thread once
// the timer runs, atEnd as the window closes, before anything else is handled.
Stalls Measure(std::chrono::milliseconds window, const std::function<void()>& atStart,
    const std::function<void()>& atEnd)
{
    QEventLoop loop;
    std::vector<double> gaps;
    gaps.reserve(static_cast<std::size_t>(window.count()) + 16);
    Clock::time_point last;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        gaps.push_back(Millis(now - last));
        last = now;
    });
    Stalls result;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, [&] {
        tick.stop();
        // A stall that lasts to the window's end counts as well.
        const double tail = Millis(Clock::now() - last);
        result.ticksPerSecond
            = static_cast<double>(gaps.size()) * 1000.0 / static_cast<double>(window.count());
        gaps.push_back(tail);
        atEnd();
        loop.quit();
    });
    last = Clock::now();
    tick.start();
    end.start(window);
    atStart();
    loop.exec();
    std::sort(gaps.begin(), gaps.end());
    result.maxGapMs = gaps.back();
    result.p99GapMs = gaps[gaps.size() * 99 / 100];
    return result;
}

// Runs the event loop for `time`, so the window is mapped and painted before a measure.
void Settle(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The list file of the queue: entry i is "Video i" with a page address of its own.
void WriteList(const fs::path& folder)
{
    std::ofstream list(folder / downloads::kDownloadListName, std::ios::binary);
    for (int i = 0; i < kEntries; ++i) {
        list << "0Video " << i << "\r\n#Uhttp://videos.test/watch/" << i << "\r\n";
    }
}

struct StartedEntry {
    std::string name;
    downloads::Queue::Run run = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "needs a display: run it under Xvfb with DISPLAY set\n");
        return 2;
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::chrono::milliseconds window(seconds * 1000);

    char tmpl[] = "/tmp/zintaro-stall-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path folder(tmpl);
    WriteList(folder);
    const std::string programFolder = folder.string() + "/";

    int status = 0;
    {
        QApplication application(argc, argv);
        platform::LinuxFiles files;
        platform::LinuxShell shell;
        platform::CurlDownload net;
        platform::LinuxChildProcesses children;
        platform::LinuxProgramFiles programFiles;
        PrintedDialogs dialogs;
        qtview::QtTextMetrics metrics;
        qtview::QtKeyState keys;
        qtview::QtUiThread ui;
        qtview::Pictures pictures;
        app::LanguageLines language; // none loaded: the shipped English texts
        NoWorkers host;
        app::SleepPause pause;
        downloads::StemClaims stems;

        downloads::Queue queue(
            downloads::QueueServices { files, dialogs, language }, programFolder);
        downloads::TForm6 form(
            downloads::DownloadsWindowServices { metrics, dialogs, shell, keys, language }, queue);
        downloads::DownloadContext context { ui, queue, files, net, children, programFiles, dialogs,
            host, pause, stems, programFolder, std::string(), std::string() };
        std::vector<StartedEntry> runs;
        // The rows are started by hand; the hook only notes each run for its worker.
        queue.StartResolver
            = [&runs](const std::string& name, const std::string&, downloads::Queue::Run run) {
                  runs.push_back({ name, run });
              };
        form.ChooseParallelDownloads(0); // nothing starts by itself
        form.FormCreate();
        qtview::FormView view(form, pictures);
        form.Show();
        // The scheduler starts entries from the top, so the rows at work are the visible ones.
        for (int row = 0; row < kWorkers; ++row) {
            queue.StartEntry(row);
        }
        if (form.Namelist.Count() != kEntries || static_cast<int>(runs.size()) != kWorkers
            || dialogs.shown) {
            std::fprintf(
                stderr, "set-up failed: %d rows, %zu runs\n", form.Namelist.Count(), runs.size());
            status = 2;
        }
        Settle(std::chrono::milliseconds(1000));

        const Stalls idle = Measure(
            window, [] {}, [] {});

        // Each worker reports through the program's progress callback for its row, the
        // percentage climbing 0..100 and starting over, until the window closes.
        std::atomic<bool> stop { false };
        std::atomic<long> reports { 0 };
        std::atomic<int> refused { 0 }; // reports answered with Stop: the row was not there
        std::atomic<int> finished { 0 };
        long reportsInWindow = 0;
        std::vector<std::jthread> workers;
        const Stalls loaded = Measure(
            window,
            [&] {
                for (const StartedEntry& run : runs) {
                    workers.emplace_back([&context, &stop, &reports, &refused, &finished, run] {
                        downloads::cDownloadStatusCallback callback(context, run.name, run.run);
                        for (std::uint64_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
                            if (callback.OnData(n % 101, 100)
                                == platform::DownloadProgress::Decision::Stop) {
                                ++refused;
                                break;
                            }
                            reports.fetch_add(1, std::memory_order_relaxed);
                        }
                        ++finished;
                    });
                }
            },
            [&] {
                reportsInWindow = reports.load();
                stop = true;
            });
        // A worker may be waiting for its last hand-over: answer until all have ended.
        while (finished.load() < static_cast<int>(workers.size())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        workers.clear();
        for (int row = 0; row < kWorkers; ++row) {
            if (form.Statuslist.Item(row).rfind(" Download: ", 0) != 0) {
                std::fprintf(stderr, "row %d shows \"%s\", not a progress text\n", row,
                    form.Statuslist.Item(row).c_str());
                status = 2;
            }
        }
        if (refused.load() > 0) {
            std::fprintf(stderr, "%d workers were told to stop\n", refused.load());
            status = 2;
        }

        const double reportsPerSecond
            = static_cast<double>(reportsInWindow) * 1000.0 / static_cast<double>(window.count());
        std::printf("%d entries, %d workers reporting, %d s per case, 1 ms timer\n", kEntries,
            kWorkers, seconds);
        std::printf(
            "%-34s %10s %10s %10s %12s\n", "case", "max gap", "99% gap", "ticks/s", "reports/s");
        std::printf("%-34s %7.1f ms %7.1f ms %10.0f %12s\n", "idle (reference)", idle.maxGapMs,
            idle.p99GapMs, idle.ticksPerSecond, "-");
        std::printf("%-34s %7.1f ms %7.1f ms %10.0f %12.0f\n", "loaded (5 workers reporting)",
            loaded.maxGapMs, loaded.p99GapMs, loaded.ticksPerSecond, reportsPerSecond);
        const bool within = loaded.maxGapMs <= kBudgetMs;
        char bound[32];
        std::snprintf(bound, sizeof bound, "<%g ms", kBudgetMs);
        bench::Row("longest UI-thread stall, five downloads reporting", loaded.maxGapMs,
            idle.maxGapMs, "ms", bound);
        std::printf("budget: no stall above %.0f ms while loaded: %.1f ms (idle reference %.1f "
                    "ms) %s\n",
            kBudgetMs, loaded.maxGapMs, idle.maxGapMs, within ? "ok" : "OVER BUDGET");
        if (idle.maxGapMs > kBudgetMs) {
            std::printf("note: the idle loop itself stalls above the ceiling; the machine is too "
                        "busy for a verdict to mean much\n");
        }
        if (status == 0 && !within) {
            status = 1;
        }
    }
    fs::remove_all(folder);
    return status;
}
