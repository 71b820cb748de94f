// "Download Playlist" on a playlist of 3,000 entries, with the downloads window shown: from the
// click to the window painted with the rows queued (the entries added to the queue and its five
// columns, the scheduling pass, the list file saved). The reference, in the same run, adds the
// same rows to five bare QListWidgets in a window of the same size (each column in one
// addItems), shows and paints it.
// Budget: at most three times the reference.
//
// Needs a display: run it under Xvfb with DISPLAY set, e.g.
//     Xvfb :150 -screen 0 1280x1024x24 &  DISPLAY=:150 zintaro_bench_playlist_queue
#include "BenchProgram.h"
#include "BenchTiming.h"

#include "app/mainwindow/Hauptform.h"
#include "base/LanguageLines.h"
#include "catalogue/mStream.h"
#include "downloads/Process.h"
#include "fakes/FakeSeams.h"
#include "qtview/FormView.h"
#include "qtview/Pictures.h"
#include "qtview/QtTextMetrics.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QStringList>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 3000;
constexpr int kRuns = 5;
constexpr double kBudget = 3.0;

// Lets the window system and the view catch up, then paints the window now.
void Paint(QWidget& window)
{
    QApplication::processEvents();
    window.repaint();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char* argv[])
{
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "needs a display: run it under Xvfb with DISPLAY set\n");
        return 2;
    }
    bench::KeepHeap();
    QApplication application(argc, argv);

    std::string text;
    std::vector<std::string> names;
    for (int i = 0; i < kEntries; ++i) {
        names.push_back("Video " + std::to_string(i));
        text += "0" + names.back() + "\r\n#Uhttps://videos.example.org/watch?v=" + std::to_string(i)
            + "\r\n#T3\r\n";
    }
    bench::BenchProgram program;
    const std::string playlist = program.Write("big.tpl", text);

    fakes::FakeSeams seams;
    qtview::QtTextMetrics metrics;
    app::LanguageLines language; // none loaded: the shipped English texts
    downloads::Queue queue(
        downloads::QueueServices { program.Files(), seams.dialogs, language }, program.Folder());
    downloads::TForm6 window(downloads::DownloadsWindowServices { metrics, seams.dialogs,
                                 seams.shell, seams.keys, language },
        queue);
    int started = 0;
    queue.StartResolver
        = [&started](const std::string&, const std::string&, downloads::Queue::Run) { ++started; };
    window.FormCreate();
    ui::Form recording { "TForm4", "Aufnahme", 100, 100, metrics };
    ui::Form options { "TForm5", "Optionen", 100, 100, metrics };
    app::TForm1& form = program.Create({ nullptr, &recording, &options, &window, {} });
    form.StreamObject().LoadPlaylist(playlist, catalogue::Stream::Report::Quiet);
    qtview::Pictures pictures;
    qtview::FormView view(window, pictures);

    // Each run starts from an empty queue with the window hidden.
    const auto emptyQueue = [&] {
        window.Hide();
        queue.ClearRows();
        queue.DownloadLines.clear();
        Paint(*view.Window());
    };
    bool queued = true;
    const double ours = bench::MedianMicros(kRuns, emptyQueue, [&] {
        form.RipListClick();
        Paint(*view.Window());
        queued = queued && queue.Count() == kEntries && window.Namelist.Count() == kEntries
            && view.Window()->isVisible();
    });
    if (!queued || started != kRuns || !seams.dialogs.messages.empty()) {
        std::fprintf(stderr, "the playlist was not queued: %d rows, %d started, %zu messages\n",
            window.Namelist.Count(), started, seams.dialogs.messages.size());
        return 2;
    }

    // The same five columns of rows in bare lists in a scroll area, the window as large.
    QWidget bare;
    bare.resize(view.Window()->size());
    QScrollArea area(&bare);
    area.setGeometry(0, 16, bare.width(), bare.height() - 16);
    auto* inner = new QWidget();
    area.setWidget(inner);
    std::array<QListWidget*, 5> lists {};
    for (std::size_t i = 0; i < lists.size(); ++i) {
        lists[i] = new QListWidget(inner);
        lists[i]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lists[i]->setGeometry(static_cast<int>(i) * 100, 0, 100, 0);
    }
    const std::array<std::string, 4> columnTexts { " In Queue...", "MP3", " - ", " - " };
    const double reference = bench::MedianMicros(
        kRuns,
        [&] {
            bare.hide();
            for (QListWidget* list : lists) {
                list->clear();
            }
            Paint(bare);
        },
        [&] {
            QStringList rows;
            rows.reserve(kEntries);
            for (const std::string& name : names) {
                rows.append(QString::fromStdString(name));
            }
            lists[0]->addItems(rows);
            for (std::size_t i = 1; i < lists.size(); ++i) {
                rows.fill(QString::fromStdString(columnTexts[i - 1]));
                lists[i]->addItems(rows);
            }
            const int height = kEntries * window.Namelist.ItemHeight();
            for (QListWidget* list : lists) {
                list->resize(list->width(), height);
            }
            inner->resize(static_cast<int>(lists.size()) * 100, height);
            bare.show();
            Paint(bare);
        });
    return bench::Report("Download Playlist, 3,000 entries, window shown", ours,
        "the same rows added to bare QListWidgets", reference, kBudget);
}
