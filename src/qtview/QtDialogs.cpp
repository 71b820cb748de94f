/*
 * Shows the toolkit's modal message and file-open boxes over the active window, converting text
 * between UTF-8 and the toolkit's strings.
 */
#include "qtview/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace qtview {

void QtDialogs::ShowMessage(const std::string& text)
{
    QMessageBox::information(
        QApplication::activeWindow(), QStringLiteral("Zintaro"), QString::fromStdString(text));
}

std::optional<std::string> QtDialogs::OpenFile(const std::string& filter)
{
    // "Playlists|*.tpl|Pakete|*.tsl" in the toolkit's words: "Playlists (*.tpl);;Pakete (*.tsl)".
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList filters;
    // Takes label and pattern in pairs, so a last label without a pattern is dropped.
    // "*.tpl;*.tsl" becomes "*.tpl *.tsl", as the toolkit parts patterns by spaces.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters.append(
            parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')');
    }
    const QString path = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), QString(), QString(), filters.join(QStringLiteral(";;")));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

} // namespace qtview
