// The reference of the idle, start-up and memory benchmarks: a bare Qt WebEngine window showing
// a blank page (or the page given), with the engine set up as the program sets it up. Whatever
// it costs is the engine's own floor.
//
//     zintaro_bench_blankpage [WIDTH HEIGHT [ADDRESS]]
//
// With an address it prints "painted MS" once the page has drawn its first content: the Unix
// time in milliseconds the engine noted for it, the same figure the program's state report
// gives as "Painted:".
#include "qtview/WebEngineBrowser.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    qtview::PrepareWebEngine();
    QApplication application(argc, argv);
    // The size of the program's player area unless told otherwise.
    const int width = argc > 2 ? std::atoi(argv[1]) : 348;
    const int height = argc > 2 ? std::atoi(argv[2]) : 285;
    const QString address
        = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("about:blank");

    QWebEngineView view;
    view.resize(width > 0 ? width : 348, height > 0 ? height : 285);
    QTimer poll;
    if (argc > 3) {
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, &view, [&view, &poll] {
            view.page()->runJavaScript(
                QString::fromLatin1(qtview::kFirstPaintQuery), [&poll](const QVariant& value) {
                    const QString painted = value.toString();
                    if (poll.isActive() && !painted.isEmpty()) {
                        poll.stop();
                        std::printf("painted %s\n", qPrintable(painted));
                        std::fflush(stdout);
                    }
                });
        });
        poll.start();
    }
    view.load(QUrl(address));
    view.show();
    return QApplication::exec();
}
