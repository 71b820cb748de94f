#include "qtview/StateReport.h"

#include "app/mainwindow/Hauptform.h"
#include "downloads/Process.h"
#include "qtview/WebEngineBrowser.h"

#include <QApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>

namespace qtview {
namespace {

// The player's state, media time, playing address and status line, separated by "|".
const char* const kMediaQuery
    = "(function () {"
      "  var p = document.querySelector('[data-zintaro-player]');"
      "  if (!p) return 'none';"
      "  var v = p.querySelector('video');"
      "  var line = p.lastChild ? p.lastChild.textContent : '';"
      "  return [p.getAttribute('data-state') || '', v ? v.currentTime.toFixed(2) : '',"
      "          v ? v.currentSrc : '', line].join('|');"
      "})()";

// FNV-1a over the picture: tells two pictures apart without writing them out.
std::string Fingerprint(const platform::Picture24& picture)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::uint8_t byte : picture.pixels) {
        hash = (hash ^ byte) * 1099511628211ULL;
    }
    return std::to_string(picture.width) + "x" + std::to_string(picture.height) + " "
        + std::to_string(hash);
}

void Write(const QString& path, const app::TForm1& form, const downloads::TForm6& queue,
    const std::string& location, const QString& media, const QString& painted)
{
    std::string text = "SLcaption: " + form.SLcaption.Caption() + "\n";
    text += "Streamcaption: " + form.Streamcaption.Caption() + "\n";
    text += "CurrentUrl: " + form.CurrentUrl + "\n";
    text += "CurrentType: " + std::to_string(form.CurrentType) + "\n";
    text += "StreamTimer: " + std::string(form.StreamTimer.Enabled() ? "on " : "off ")
        + std::to_string(form.StreamTimer.IntervalMs()) + "\n";
    text += "Location: " + location + "\n";
    text += "Media: " + media.toStdString() + "\n";
    // When the page drew its first content (Unix milliseconds), for the start-up benchmark.
    text += "Painted: " + painted.toStdString() + "\n";
    text += "VideoDesktop: " + std::string(form.VideoDesktopOn() ? "on" : "off") + "\n";
    text += "PreviousCapture: " + Fingerprint(form.PreviousCapture) + "\n";
    text += ui::DescribeTree(form.List);
    text += "Downloads: " + std::string(queue.Visible() ? "shown" : "hidden") + "\n";
    for (int row = 0; row < queue.Namelist.Count(); ++row) {
        text += "Download: " + queue.Namelist.Item(row) + "|" + queue.Statuslist.Item(row) + "\n";
    }
    text += "Update: " + std::string(form.UpdateImage.Visible() ? "screen " : "idle ")
        + form.UpdateStatusLabel.Caption() + "\n";
    // The control holding the keyboard focus, by the name of the nearest named widget.
    std::string focus;
    for (const QWidget* w = QApplication::focusWidget(); w != nullptr && focus.empty();
         w = w->parentWidget()) {
        focus = w->objectName().toStdString();
    }
    text += "Focus: " + focus + "\n";
    if (const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        text += "Message: " + box->text().toStdString() + "\n";
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.commit();
    }
}

} // namespace

void StartStateReport(app::TForm1& form, downloads::TForm6& queue, WebEngineBrowser& browser)
{
    const QString path = qEnvironmentVariable("ZINTARO_STATE_FILE");
    if (path.isEmpty()) {
        return;
    }
    auto* timer = new QTimer(browser.Widget());
    auto report = [path, &form, &queue, &browser] {
        browser.Evaluate(QString::fromLatin1(kMediaQuery),
            [path, &form, &queue, &browser](const QString& media) {
                browser.Evaluate(QString::fromLatin1(kFirstPaintQuery),
                    [path, &form, &queue, &browser, media](const QString& painted) {
                        Write(path, form, queue, browser.LocationURL(), media, painted);
                    });
            });
    };
    QObject::connect(timer, &QTimer::timeout, timer, report);
    timer->start(500);
    Write(path, form, queue, browser.LocationURL(), QStringLiteral("none"), QString());
}

} // namespace qtview
