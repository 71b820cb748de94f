// The composition root: makes the platform seams, creates the windows in their order, gives
// each a view, and runs the event loop.
#include "app/Program.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxSingleInstance.h"
#include "qtview/FormView.h"
#include "qtview/Pictures.h"
#include "qtview/QtDialogs.h"
#include "qtview/QtTextMetrics.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// For the integration tests: after start-up, the stream list's state goes to the file named by
// ZINTARO_STATE_FILE.
void WriteStateFile(const app::TForm1& form)
{
    const char* path = std::getenv("ZINTARO_STATE_FILE");
    if (path == nullptr || *path == '\0') {
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "SLcaption: " << form.SLcaption.Caption() << '\n' << ui::DescribeTree(form.List);
}

} // namespace

int main(int argc, char* argv[])
{
    platform::LinuxSingleInstance instanceLock;
    if (!app::TakeInstanceLock(instanceLock)) {
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);

    // The toolkit has taken its own options out of argv; the rest are the program's.
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString() + "/";

    platform::LinuxFiles files;
    platform::LinuxClock clock;
    qtview::QtDialogs dialogs;
    qtview::QtTextMetrics metrics;
    app::Windows windows(app::Seams{files, clock, dialogs, metrics}, programFolder, std::move(args));

    qtview::Pictures pictures;
    qtview::FormView view1(*windows.Form1, pictures);
    qtview::FormView view2(*windows.Form2, pictures);
    qtview::FormView view4(*windows.Form4, pictures);
    qtview::FormView view5(*windows.Form5, pictures);
    qtview::FormView view6(*windows.Form6, pictures);

    windows.Form1->Show();
    QTimer::singleShot(0, [&windows] { WriteStateFile(*windows.Form1); });

    return QApplication::exec();
}
