#include "qtview/QtTextMetrics.h"

#include "ui/Ansi.h"

#include <QString>

namespace qtview {

QFont LabelFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    return font;
}

QtTextMetrics::QtTextMetrics()
    : metrics_(LabelFont())
{
}

int QtTextMetrics::TextWidth(std::string_view ansiText) const
{
    return metrics_.horizontalAdvance(QString::fromStdString(ui::AnsiToUtf8(ansiText)));
}

int QtTextMetrics::TextHeight() const
{
    return metrics_.height();
}

} // namespace qtview
