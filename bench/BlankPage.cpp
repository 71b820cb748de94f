// The reference of the idle benchmark: a bare Qt WebEngine window showing a blank page, with the
// engine set up as the program sets it up. Whatever it costs at rest is the engine's own floor.
//
//     zintaro_bench_blankpage [WIDTH HEIGHT]
#include "qtview/WebEngineBrowser.h"

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdlib>

int main(int argc, char* argv[])
{
    qtview::PrepareWebEngine();
    QApplication application(argc, argv);
    // The size of the program's player area unless told otherwise.
    const int width = argc > 2 ? std::atoi(argv[1]) : 348;
    const int height = argc > 2 ? std::atoi(argv[2]) : 285;

    QWebEngineView view;
    view.resize(width > 0 ? width : 348, height > 0 ? height : 285);
    view.load(QUrl(QStringLiteral("about:blank")));
    view.show();
    return QApplication::exec();
}
