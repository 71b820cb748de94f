#include "qtview/StateReport.h"

#include "app/StateReport.h"
#include "qtview/WebEngineBrowser.h"

#include <QApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <string>

namespace qtview {
namespace {

// The player's state, media time, playing address and status line, separated by "|". A station
// played through the station relay is named by its own address.
const char* const kMediaQuery
    = "(function () {"
      "  var p = document.querySelector('[data-zintaro-player]');"
      "  if (!p) return 'none';"
      "  var v = p.querySelector('video');"
      "  var line = p.lastChild ? p.lastChild.textContent : '';"
      "  var src = v ? p.getAttribute('data-station') || v.currentSrc : '';"
      "  return [p.getAttribute('data-state') || '', v ? v.currentTime.toFixed(2) : '',"
      "          src, line].join('|');"
      "})()";

// What only the view knows: the browser's answers and the toolkit's focus and message box.
void Write(const QString& path, const app::TForm1& form, const downloads::TForm6& queue,
    const directory::StationSearch* stations, const std::string& location, const QString& media,
    const QString& painted)
{
    app::ViewFacts view;
    view.location = location;
    view.media = media.toStdString();
    view.painted = painted.toStdString();
    // The control holding the keyboard focus, by the name of the nearest named widget.
    for (const QWidget* w = QApplication::focusWidget(); w != nullptr && view.focus.empty();
         w = w->parentWidget()) {
        view.focus = w->objectName().toStdString();
    }
    if (const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        view.message = box->text().toStdString();
    }
    const std::string text = app::StateReportText(form, queue, view, stations);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.commit();
    }
}

} // namespace

void StartStateReport(app::TForm1& form, downloads::TForm6& queue, WebEngineBrowser& browser,
    const directory::StationSearch* stations)
{
    const QString path = qEnvironmentVariable("ZINTARO_STATE_FILE");
    if (path.isEmpty()) {
        return;
    }
    auto* timer = new QTimer(browser.Widget());
    auto report = [path, &form, &queue, &browser, stations] {
        browser.Evaluate(QString::fromLatin1(kMediaQuery),
            [path, &form, &queue, &browser, stations](const QString& media) {
                browser.Evaluate(QString::fromLatin1(kFirstPaintQuery),
                    [path, &form, &queue, &browser, stations, media](const QString& painted) {
                        Write(path, form, queue, stations, browser.LocationURL(), media, painted);
                    });
            });
    };
    QObject::connect(timer, &QTimer::timeout, timer, report);
    timer->start(500);
    Write(path, form, queue, stations, browser.LocationURL(), QStringLiteral("none"), QString());
}

} // namespace qtview
