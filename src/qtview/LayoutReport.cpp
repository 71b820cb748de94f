/*
 * Writes a window's state and its named widgets' places to a text file. StartLayoutReport does
 * nothing without a path; otherwise a timer owned by the window has Describe build the whole text
 * ten times a second and compares it with the last one written.
 */
#include "qtview/LayoutReport.h"

#include <QByteArray>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace qtview {
namespace {

QByteArray Describe(QWidget* window)
{
    const Qt::WindowStates states = window->windowState();
    const char* state = states & Qt::WindowMinimized ? "minimized"
        : states & Qt::WindowMaximized               ? "maximized"
                                                     : "normal";
    QByteArray out = QStringLiteral("window %1 %2 %3 %4 %5\n")
                         .arg(window->x())
                         .arg(window->y())
                         .arg(window->width())
                         .arg(window->height())
                         .arg(QLatin1String(state))
                         .toUtf8();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A widget without a name could not be recognised in the report, and the qt_ prefix marks
        // Qt's own inner widgets.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) {
            continue;
        }
        const QPoint p = w->mapTo(window, QPoint(0, 0));
        out += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(w->objectName())
                   .arg(p.x())
                   .arg(p.y())
                   .arg(w->width())
                   .arg(w->height())
                   .arg(w->isVisible() ? 1 : 0)
                   .toUtf8();
    }
    return out;
}

} // namespace

void StartLayoutReport(QWidget* window)
{
    const QString path = qEnvironmentVariable("ZINTARO_LAYOUT_FILE");
    if (path.isEmpty()) {
        return;
    }
    // Shared with the lambda, so the last text lives on between ticks after this function has
    // returned.
    auto last = std::make_shared<QByteArray>();
    auto* timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window, [window, path, last] {
        const QByteArray now = Describe(window);
        if (now == *last) {
            return;
        }
        QSaveFile file(path);
        // QSaveFile replaces the target only at commit, so a reader never meets a half-written
        // report. The text is remembered only on success, so a failed write is tried again at the
        // next tick.
        if (file.open(QIODevice::WriteOnly) && file.write(now) == now.size() && file.commit()) {
            *last = now;
        }
    });
    timer->start(100);
}

} // namespace qtview
