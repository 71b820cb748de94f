/*
 * Steers Qt's choice of window system through the environment, then classifies the platform Qt
 * really loaded.
 */
#include "qtview/WindowSystem.h"

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

namespace qtview {

void PreferXwayland()
{
    // A variable set to an empty string counts as unset here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")
        && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

platform::WindowSession CurrentWindowSession()
{
    // The prefix also matches variants such as "wayland-egl".
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return platform::WindowSession::Wayland;
    }
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? platform::WindowSession::X11
                                                          : platform::WindowSession::Xwayland;
}

} // namespace qtview
