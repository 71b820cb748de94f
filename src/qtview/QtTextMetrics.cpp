#include "qtview/QtTextMetrics.h"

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

int QtTextMetrics::TextWidth(std::string_view text) const
{
    return metrics_.horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int QtTextMetrics::TextHeight() const
{
    return metrics_.height();
}

} // namespace qtview
