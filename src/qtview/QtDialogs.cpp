#include "qtview/QtDialogs.h"

#include "ui/Ansi.h"

#include <QApplication>
#include <QMessageBox>

namespace qtview {

void QtDialogs::ShowMessage(const std::string& ansiText)
{
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Zintaro"),
        QString::fromStdString(ui::AnsiToUtf8(ansiText)));
}

} // namespace qtview
