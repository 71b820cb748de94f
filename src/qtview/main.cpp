// The composition root: makes the platform seams, creates the windows in their order, gives
// each a view, and runs the event loop.
#include "app/Program.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSingleInstance.h"
#include "qtview/FormView.h"
#include "qtview/LayoutReport.h"
#include "qtview/Pictures.h"
#include "qtview/QtDialogs.h"
#include "qtview/QtKeyState.h"
#include "qtview/QtTextMetrics.h"
#include "qtview/StateReport.h"
#include "qtview/WebEngineBrowser.h"

#include <QApplication>
#include <QTimer>

#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    platform::LinuxSingleInstance instanceLock;
    const platform::InstanceLock lock = app::TakeInstanceLock(instanceLock);
    if (lock.state == platform::InstanceLock::State::HeldElsewhere) {
        return 0;
    }

    qtview::PrepareWebEngine();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);

    // The toolkit has taken its own options out of argv; the rest are the program's.
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString() + "/";

    platform::LinuxFiles files;
    platform::LinuxClock clock;
    platform::LinuxShell shell;
    qtview::QtDialogs dialogs;
    qtview::QtTextMetrics metrics;
    qtview::QtKeyState keys;
    qtview::WebEngineBrowser mainBrowser;
    app::Windows windows(app::Seams { files, clock, dialogs, metrics, shell, keys, mainBrowser },
        programFolder, std::move(args));

    qtview::Pictures pictures;
    qtview::FormView view1(*windows.Form1, pictures, { { "Runningstream", mainBrowser.Widget() } });
    qtview::FormView view2(*windows.Form2, pictures);
    qtview::FormView view4(*windows.Form4, pictures);
    qtview::FormView view5(*windows.Form5, pictures);
    qtview::FormView view6(*windows.Form6, pictures);

    // Closing the main window, by its button or by the window manager, ends the program
    // whatever other windows are open.
    app::TForm1& form1 = *windows.Form1;
    form1.Changed.Connect([&form1, shown = false]() mutable {
        if (form1.Visible()) {
            shown = true;
        } else if (shown) {
            QCoreApplication::quit();
        }
    });
    windows.Form1->Show();
    qtview::StartStateReport(*windows.Form1, mainBrowser);
    qtview::StartLayoutReport(view1.Window());
    // Said once the main window is up, which keeps running behind the message.
    if (const std::string message = app::InstanceLockMessage(lock); !message.empty()) {
        QTimer::singleShot(0, [&dialogs, message] { dialogs.ShowMessage(message); });
    }

    return QApplication::exec();
}
