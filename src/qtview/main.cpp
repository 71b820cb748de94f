// The composition root: makes the platform seams, the program object and its views, runs the
// event loop, and shuts the program down once the loop has returned.
#include "app/Program.h"
#include "base/WaitLoops.h"
#include "catalogue/StationRelay.h"
#include "platform/linux/ChildEnvironment.h"
#include "platform/linux/CurlDownload.h"
#include "platform/linux/CurlQuery.h"
#include "platform/linux/HttpRelay.h"
#include "platform/linux/LinuxChildProcesses.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxDesktopSettings.h"
#include "platform/linux/LinuxFileHandOver.h"
#include "platform/linux/LinuxFileWriter.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxProgramFiles.h"
#include "platform/linux/LinuxProgramLayout.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSingleInstance.h"
#include "platform/linux/LinuxStopSignals.h"
#include "platform/linux/LinuxUpdateSystem.h"
#include "platform/linux/PulseMci.h"
#include "platform/linux/PulseVolume.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/XdgDesktop.h"
#include "qtview/DBusMediaPlayer.h"
#include "qtview/DBusScreenSaver.h"
#include "qtview/FormView.h"
#include "qtview/LayoutReport.h"
#include "qtview/Pictures.h"
#include "qtview/QtDialogs.h"
#include "qtview/QtKeyState.h"
#include "qtview/QtTextMetrics.h"
#include "qtview/QtUiThread.h"
#include "qtview/StateReport.h"
#include "qtview/WebEngineBrowser.h"
#include "qtview/WindowSystem.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <climits>
#include <cstdlib>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    platform::LinuxSingleInstance instanceLock;
    const platform::InstanceLock lock = app::TakeInstanceLock(instanceLock);
    platform::LinuxFileHandOver handOver;
    if (lock.state == platform::InstanceLock::State::HeldElsewhere) {
        // A file given to a second copy opens in the running one; without one, or when the
        // running copy does not take it, this copy ends as quietly.
        char resolved[PATH_MAX];
        if (argc > 1 && ::realpath(argv[1], resolved) != nullptr) {
            static_cast<void>(handOver.Send(resolved));
        }
        return 0;
    }
    // Right after the lock, so a second copy started meanwhile finds it; the connections wait
    // for the event loop. Without the lock, another copy may be the one listening; without the
    // socket, the program runs as before.
    if (lock.state == platform::InstanceLock::State::Acquired) {
        static_cast<void>(handOver.Listen());
    }

    // Taken over before anything else runs, so a stop signal always meets the close sequence.
    platform::LinuxStopSignals stopSignals;

    // What the user gave is noted first: the programs we start get that back (see
    // ChildEnvironment).
    platform::NoteUserEnvironment();
    // The engine's sound comes from helper processes under the engine's name; this marks it as
    // ours, so the volume slider finds it.
    ::setenv("PULSE_PROP_OVERRIDE", platform::kPulsePropOverride, 1);
    qtview::PrepareWebEngine();
    qtview::PreferXwayland();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);

    // The toolkit has taken its own options out of argv; the rest are the program's.
    std::vector<std::string> args(argv + 1, argv + argc);
    // Beside the executable when the user can write there, else the user's data folder.
    const app::ProgramFolders folders = app::ChooseFolders(
        platform::ReadProgramLayout(QCoreApplication::applicationDirPath().toStdString() + "/"));

    platform::LinuxFiles files;
    platform::LinuxClock clock;
    platform::LinuxShell shell;
    qtview::QtDialogs qtDialogs;
    // A message box or file dialog is a wait: the desktop's media requests wait for its end.
    app::WaitLoops waits;
    app::WaitCountingDialogs dialogs(qtDialogs, waits);
    qtview::QtTextMetrics metrics;
    qtview::QtKeyState keys;
    qtview::QtUiThread uiThread;
    qtview::Pictures pictures;
    const std::string hlsScript = folders.ReadPath(files, "hls.min.js");
    // The players' plain sound streams come through the relay, which takes their titles out;
    // without it (no loopback port) they play directly.
    platform::HttpRelay relayServer;
    platform::LinuxFileWriter songWriter;
    catalogue::StationRelay stations(
        relayServer, uiThread, files, songWriter, app::InProgramFolder(folders.data, "MyFiles/"));
    static_cast<void>(stations.Start());
    qtview::WebEngineBrowser mainBrowser(folders.shipped, hlsScript, &stations);
    qtview::WebEngineBrowser externalBrowser(folders.shipped, hlsScript, &stations);
    platform::CurlDownload net;
    platform::LinuxChildProcesses children;
    platform::LinuxProgramFiles programFiles;
    platform::PulseMci mci(app::InProgramFolder(folders.data, "MyFiles/"));
    platform::LinuxUpdateSystem updateSystem;
    platform::XdgAutostart autostart(platform::XdgFolders::FromEnvironment());
    platform::XdgFileAssociations associations(platform::XdgFolders::FromEnvironment());
    platform::PulseVolume volume;
    platform::X11RootSettings rootBackground;
    platform::LinuxDesktopSettings desktopSettings(
        platform::DesktopSession::FromEnvironment(), rootBackground);
    platform::X11DesktopView desktopView;
    qtview::DBusMediaPlayer mediaPlayer;
    qtview::DBusScreenSaver screenSaver;
    platform::CurlQuery directoryQueries;
    app::Seams seams { files, clock, dialogs, metrics, shell, keys, mainBrowser, net, children,
        programFiles, mci, autostart, associations, volume, externalBrowser, &updateSystem,
        &desktopSettings, &desktopView, &waits, &mediaPlayer, &screenSaver };
    seams.directory = &directoryQueries;
    seams.session = qtview::CurrentWindowSession();
    app::Windows windows(seams, uiThread, folders, std::move(args), &stations);

    qtview::FormView& view1 = windows.AdoptView(std::make_unique<qtview::FormView>(*windows.Form1,
        pictures, std::map<std::string, QWidget*> { { "Runningstream", mainBrowser.Widget() } }));
    // The other windows are built when first opened; most runs never open most of them.
    windows.AdoptView(std::make_unique<qtview::DeferredFormView>(*windows.Form2, pictures,
        std::map<std::string, QWidget*> { { "ExternalStream", externalBrowser.Widget() } }));
    windows.AdoptView(std::make_unique<qtview::DeferredFormView>(*windows.Form4, pictures));
    windows.AdoptView(std::make_unique<qtview::DeferredFormView>(*windows.Form5, pictures));
    windows.AdoptView(std::make_unique<qtview::DeferredFormView>(*windows.Form6, pictures));
    if (windows.Stations) {
        windows.AdoptView(std::make_unique<qtview::DeferredFormView>(*windows.Stations, pictures));
    }

    // Every close goes through the program object, which ends the event loop (and every nested
    // one, such as an open message box's); Shutdown follows below. A stop signal, the end of
    // the desktop session and the toolkit's own end of the loop close the program alike.
    app::TForm1& form1 = *windows.Form1;
    const auto closeProgram = [&windows] { windows.RequestClose(app::CloseBy::StopSignal); };
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (stopSignals.ReadFd() >= 0) {
        signalNotifier
            = std::make_unique<QSocketNotifier>(stopSignals.ReadFd(), QSocketNotifier::Read);
        QObject::connect(
            signalNotifier.get(), &QSocketNotifier::activated, [&stopSignals, closeProgram] {
                if (stopSignals.TakeSignals()) {
                    closeProgram();
                }
            });
    }
    std::unique_ptr<QSocketNotifier> handOverNotifier;
    if (handOver.ListenFd() >= 0) {
        handOverNotifier
            = std::make_unique<QSocketNotifier>(handOver.ListenFd(), QSocketNotifier::Read);
        QObject::connect(handOverNotifier.get(), &QSocketNotifier::activated, [&handOver, &form1] {
            if (const std::optional<std::string> path = handOver.Accept()) {
                form1.OpenHandedOverFile(*path);
            }
        });
    }
    QObject::connect(&application, &QGuiApplication::commitDataRequest,
        [closeProgram](QSessionManager&) { closeProgram(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, closeProgram);

    windows.Form1->Show();
    qtview::StartStateReport(*windows.Form1, *windows.Form6, mainBrowser, windows.Stations.get());
    qtview::StartLayoutReport(view1.Window());
    // Said once the main window is up, which keeps running behind the message.
    if (const std::string message = app::InstanceLockMessage(lock); !message.empty()) {
        QTimer::singleShot(0, [&dialogs, message] { dialogs.ShowMessage(message); });
    }

    const int status = QApplication::exec();
    signalNotifier.reset();
    handOverNotifier.reset();
    windows.Shutdown();
    return status;
}
