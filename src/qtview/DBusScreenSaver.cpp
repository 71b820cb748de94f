#include "qtview/DBusScreenSaver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

namespace qtview {
namespace {

// A screensaver answers at once; one that hangs must not hold the windows for long.
constexpr int kCallTimeoutMs = 2000;

QDBusMessage ScreenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

} // namespace

DBusScreenSaver::~DBusScreenSaver()
{
    Release();
}

// Blocking, without processing window messages, so no handler runs in between; the
// release at the program's end is then delivered before the connection goes.
void DBusScreenSaver::Inhibit(const std::string& reason)
{
    if (held_) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = ScreenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Zintaro") << QString::fromStdString(reason);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return;
    }
    bool ok = false;
    const uint cookie = reply.arguments().front().toUInt(&ok);
    if (ok) {
        cookie_ = cookie;
        held_ = true;
    }
}

void DBusScreenSaver::Release()
{
    if (!held_) {
        return;
    }
    held_ = false;
    QDBusMessage call = ScreenSaverCall(QStringLiteral("UnInhibit"));
    call << QVariant::fromValue(static_cast<uint>(cookie_));
    QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
}

} // namespace qtview
