#include "qtview/Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <utility>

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
    case '_':
        p.drawLine(11, 16, 21, 16);
        break;
    case 'o':
        p.drawRect(11, 8, 10, 8);
        break;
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

enum class Glyph { Play, Stop, Next, Window, Page, Shuffle, Repeat, DownloadOne, DownloadList };

// A round player button of 25 × 25 with its glyph; a lit button (a mode that is on) glows.
QPixmap PlayerButton(Glyph glyph, bool lit = false)
{
    QPixmap pm(25, 25);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(10, 8), 16);
    g.setColorAt(0, lit ? kAccent.lighter(150) : kFrameLight.lighter(150));
    g.setColorAt(1, lit ? kAccent.darker(150) : kFrameDark);
    p.setBrush(g);
    p.setPen(QPen(lit ? kAccent.lighter(170) : kFrameLight.lighter(180), 1));
    p.drawEllipse(QRectF(1.5, 1.5, 22, 22));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    auto triangle = [&p](qreal x, qreal y, qreal w, qreal h) {
        QPainterPath t;
        t.moveTo(x, y);
        t.lineTo(x + w, y + h / 2);
        t.lineTo(x, y + h);
        t.closeSubpath();
        p.drawPath(t);
    };
    switch (glyph) {
    case Glyph::Play:
        triangle(10, 7.5, 8, 10);
        break;
    case Glyph::Stop:
        p.drawRect(QRectF(8.5, 8.5, 8, 8));
        break;
    case Glyph::Next:
        triangle(7.5, 8, 6, 9);
        triangle(13, 8, 6, 9);
        break;
    case Glyph::Window:
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(6.5, 8.5, 12, 9));
        p.drawLine(QPointF(6.5, 10.5), QPointF(18.5, 10.5));
        break;
    case Glyph::Page:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(6.5, 6.5, 12, 12));
        p.drawLine(QPointF(6.5, 12.5), QPointF(18.5, 12.5));
        p.drawEllipse(QRectF(9.5, 6.5, 6, 12));
        break;
    case Glyph::Shuffle:
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(6, 9), QPointF(18, 16));
        p.drawLine(QPointF(6, 16), QPointF(18, 9));
        p.drawLine(QPointF(15, 8), QPointF(18, 9));
        p.drawLine(QPointF(15, 17), QPointF(18, 16));
        break;
    case Glyph::Repeat:
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(6.5, 7.5, 12, 10), 30 * 16, 300 * 16);
        triangle(16, 5.5, 4, 5);
        break;
    case Glyph::DownloadOne:
    case Glyph::DownloadList:
        p.drawLine(QPointF(12.5, 6), QPointF(12.5, 14));
        p.setBrush(Qt::white);
        {
            QPainterPath arrow;
            arrow.moveTo(8.5, 12);
            arrow.lineTo(16.5, 12);
            arrow.lineTo(12.5, 17);
            arrow.closeSubpath();
            p.drawPath(arrow);
        }
        p.drawLine(QPointF(7, 19), QPointF(18, 19));
        if (glyph == Glyph::DownloadList) {
            p.drawLine(QPointF(7, 6), QPointF(9, 6));
            p.drawLine(QPointF(7, 9), QPointF(9, 9));
        }
        break;
    }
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
        const QColor colours[]
            = { QColor(40, 110, 220), QColor(235, 140, 30), QColor(210, 40, 40) };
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
    for (const char* name :
        { "Header", "Footer", "Streamtop", "Streambottom", "Slisttop", "Slistbottom" }) {
        byName_.insert(QString::fromLatin1(name), Bar(64, 30, Qt::Vertical));
    }
    for (const char* name : { "Leftbar", "Rightbar" }) {
        byName_.insert(QString::fromLatin1(name), Bar(75, 64, Qt::Horizontal));
    }
    for (const char* name : { "Topleft", "Topright", "Bottomleft", "Streamtopleft",
             "Streamtopright", "Streambottomleft", "Streambottomright", "Slisttopleft",
             "Slisttopright", "Slistbottomleft", "Slistbottomright" }) {
        byName_.insert(QString::fromLatin1(name), Bar(20, 30, Qt::Vertical));
    }
    byName_.insert(QStringLiteral("Resize"), Grip());
    byName_.insert(QStringLiteral("Bicomin"), CaptionButton('_'));
    byName_.insert(QStringLiteral("Bicomax"), CaptionButton('o'));
    byName_.insert(QStringLiteral("Bicoclose"), CaptionButton('x'));
    byName_.insert(QStringLiteral("Title"), Logo());
    for (const char* name :
        { "Labelback", "Onlinepanelback", "Mediapanelback", "Extrapanelback" }) {
        byName_.insert(QString::fromLatin1(name), Highlight(148, 14));
    }
    for (int i = 0; i < 5; ++i) {
        treeIcons_[i] = DrawTreeIcon(i);
    }
    byName_.insert(QStringLiteral("Loadbar"), Highlight(200, 20));
    const std::pair<const char*, Glyph> buttons[] = { { "Play", Glyph::Play },
        { "Stop", Glyph::Stop }, { "Next", Glyph::Next }, { "Extern", Glyph::Window },
        { "Homepage", Glyph::Page }, { "Zufall", Glyph::Shuffle }, { "Wiederholen", Glyph::Repeat },
        { "RipSong", Glyph::DownloadOne }, { "RipList", Glyph::DownloadList } };
    for (const auto& [name, glyph] : buttons) {
        byName_.insert(QString::fromLatin1(name), PlayerButton(glyph));
    }
    modeButtons_[0] = PlayerButton(Glyph::Shuffle);
    modeButtons_[1] = PlayerButton(Glyph::Shuffle, true);
    modeButtons_[2] = PlayerButton(Glyph::Repeat);
    modeButtons_[3] = PlayerButton(Glyph::Repeat, true);
}

const QPixmap& Pictures::ForControl(const QString& name, int index) const
{
    if (index >= 0 && index < 4) {
        return modeButtons_[index];
    }
    auto it = byName_.constFind(name);
    return it == byName_.constEnd() ? empty_ : *it;
}

QIcon Pictures::TreeIcon(int index) const
{
    return index >= 0 && index < 5 ? treeIcons_[index] : QIcon();
}

} // namespace qtview
