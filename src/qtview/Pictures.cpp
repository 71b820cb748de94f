#include "qtview/Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qtview {
namespace {

const QColor kFrameDark(18, 20, 28);
const QColor kFrameLight(58, 66, 88);
const QColor kAccent(76, 150, 230);

// A bar with a vertical or horizontal shade; stretched by the view to the control's size.
QPixmap Bar(int w, int h, Qt::Orientation shade)
{
    QPixmap pm(w, h);
    QPainter p(&pm);
    QLinearGradient g(0, 0, shade == Qt::Vertical ? 0 : w, shade == Qt::Vertical ? h : 0);
    g.setColorAt(0, kFrameLight);
    g.setColorAt(1, kFrameDark);
    p.fillRect(pm.rect(), g);
    return pm;
}

QPixmap CaptionButton(char symbol)
{
    QPixmap pm(32, 25);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 25);
    g.setColorAt(0, kFrameLight.lighter(140));
    g.setColorAt(1, kFrameDark);
    p.setBrush(g);
    p.setPen(QPen(kFrameLight.lighter(170), 1));
    p.drawRoundedRect(QRectF(2.5, 3.5, 27, 18), 4, 4);
    p.setPen(QPen(Qt::white, 2));
    switch (symbol) {
    case '_': p.drawLine(11, 16, 21, 16); break;
    case 'o': p.drawRect(11, 8, 10, 8); break;
    default:
        p.drawLine(11, 8, 21, 16);
        p.drawLine(21, 8, 11, 16);
        break;
    }
    return pm;
}

QPixmap Logo()
{
    QPixmap pm(150, 30);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kAccent);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(6, 6, 18, 18));
    p.setBrush(Qt::white);
    QPainterPath play;
    play.moveTo(12, 10);
    play.lineTo(20, 15);
    play.lineTo(12, 20);
    play.closeSubpath();
    p.drawPath(play);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(30, 0, 120, 30), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Zintaro"));
    return pm;
}

QPixmap Grip()
{
    QPixmap pm = Bar(20, 20, Qt::Vertical);
    QPainter p(&pm);
    p.setPen(QPen(kFrameLight.lighter(180), 1));
    for (int i = 0; i < 3; ++i) {
        p.drawLine(17 - 4 * i, 17, 17, 17 - 4 * i);
    }
    return pm;
}

QPixmap Highlight(int w, int h)
{
    QPixmap pm(w, h);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, kAccent.lighter(120));
    g.setColorAt(1, kAccent.darker(140));
    p.fillRect(pm.rect(), g);
    return pm;
}

QIcon DrawTreeIcon(int index)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    switch (index) {
    case 0: // Windows Media: a blue play disc
    case 1: // RealAudio: an orange play disc
    case 2: { // Flash video: a red play disc
        const QColor colours[] = {QColor(40, 110, 220), QColor(235, 140, 30), QColor(210, 40, 40)};
        p.setBrush(colours[index]);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setBrush(Qt::white);
        QPainterPath tri;
        tri.moveTo(6, 4.5);
        tri.lineTo(11.5, 8);
        tri.lineTo(6, 11.5);
        tri.closeSubpath();
        p.drawPath(tri);
        break;
    }
    case 3: // video and TV categories: a screen
        p.setBrush(QColor(200, 200, 210));
        p.drawRoundedRect(QRectF(1, 2, 14, 10), 2, 2);
        p.setBrush(QColor(40, 90, 160));
        p.drawRect(QRectF(2.5, 3.5, 11, 7));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(6, 12, 4, 2));
        p.drawRect(QRectF(4, 14, 8, 1.5));
        break;
    default: // radio categories: a radio set
        p.setBrush(QColor(170, 120, 70));
        p.drawRoundedRect(QRectF(1, 5, 14, 10), 2, 2);
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QRectF(3, 7, 6, 6));
        p.setPen(QPen(QColor(200, 200, 200), 1));
        p.drawLine(QPointF(4, 5), QPointF(12, 1));
        p.drawLine(QPointF(11, 8), QPointF(13, 8));
        p.drawLine(QPointF(11, 11), QPointF(13, 11));
        break;
    }
    return QIcon(pm);
}

} // namespace

Pictures::Pictures()
{
    for (const char* name : {"Header", "Footer", "Streamtop", "Streambottom", "Slisttop", "Slistbottom"}) {
        byName_.insert(QString::fromLatin1(name), Bar(64, 30, Qt::Vertical));
    }
    for (const char* name : {"Leftbar", "Rightbar"}) {
        byName_.insert(QString::fromLatin1(name), Bar(75, 64, Qt::Horizontal));
    }
    for (const char* name : {"Topleft", "Topright", "Bottomleft", "Streamtopleft", "Streamtopright",
                             "Streambottomleft", "Streambottomright", "Slisttopleft", "Slisttopright",
                             "Slistbottomleft", "Slistbottomright"}) {
        byName_.insert(QString::fromLatin1(name), Bar(20, 30, Qt::Vertical));
    }
    byName_.insert(QStringLiteral("Resize"), Grip());
    byName_.insert(QStringLiteral("Bicomin"), CaptionButton('_'));
    byName_.insert(QStringLiteral("Bicomax"), CaptionButton('o'));
    byName_.insert(QStringLiteral("Bicoclose"), CaptionButton('x'));
    byName_.insert(QStringLiteral("Title"), Logo());
    for (const char* name : {"Labelback", "Onlinepanelback", "Mediapanelback", "Extrapanelback"}) {
        byName_.insert(QString::fromLatin1(name), Highlight(148, 14));
    }
    for (int i = 0; i < 5; ++i) {
        treeIcons_[i] = DrawTreeIcon(i);
    }
}

const QPixmap& Pictures::ForControl(const QString& name) const
{
    auto it = byName_.constFind(name);
    return it == byName_.constEnd() ? empty_ : *it;
}

QIcon Pictures::TreeIcon(int index) const
{
    return index >= 0 && index < 5 ? treeIcons_[index] : QIcon();
}

} // namespace qtview
