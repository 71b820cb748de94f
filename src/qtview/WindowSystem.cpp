#include "qtview/WindowSystem.h"

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

namespace qtview {

void PreferXwayland()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")
        && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

platform::WindowSession CurrentWindowSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        ? platform::WindowSession::Wayland
        : platform::WindowSession::X11;
}

} // namespace qtview
