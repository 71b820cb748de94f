/*
 * Measures text in pixels with the label fonts. Two metrics are built once for the normal and bold
 * fonts, and a temporary one is made when the caller names another height.
 */
#include "qtview/QtTextMetrics.h"

#include <QApplication>
#include <QString>
#include <QStyle>

namespace qtview {

QFont LabelFont()
{
    QFont font(QStringLiteral("Arial"));
    // A size in pixels, unlike one in points, does not change with the screen's dots per inch.
    font.setPixelSize(11);
    return font;
}

QFont BoldLabelFont()
{
    QFont font = LabelFont();
    font.setBold(true);
    return font;
}

QtTextMetrics::QtTextMetrics()
    : metrics_(LabelFont())
    , boldMetrics_(BoldLabelFont())
{
}

int QtTextMetrics::BoldTextWidth(std::string_view text) const
{
    // A string_view need not end in a null character, so its length is passed along.
    return boldMetrics_.horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int QtTextMetrics::ScrollBarWidth() const
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

int QtTextMetrics::TextWidth(std::string_view text) const
{
    return metrics_.horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int QtTextMetrics::TextWidthAt(std::string_view text, int pixelHeight) const
{
    QFont font = LabelFont();
    font.setPixelSize(pixelHeight);
    return QFontMetrics(font).horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int QtTextMetrics::TextHeightAt(int pixelHeight) const
{
    QFont font = LabelFont();
    font.setPixelSize(pixelHeight);
    // The font's ascent plus descent, which need not equal pixelHeight.
    return QFontMetrics(font).height();
}

int QtTextMetrics::TextHeight() const
{
    return metrics_.height();
}

} // namespace qtview
