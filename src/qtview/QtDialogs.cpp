#include "qtview/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace qtview {

void QtDialogs::ShowMessage(const std::string& text)
{
    QMessageBox::information(
        QApplication::activeWindow(), QStringLiteral("Zintaro"), QString::fromStdString(text));
}

} // namespace qtview
