// The skin against its manifest: every picture present at its size, every control of the main
// window drawn from it, and the contents that other parts of the program rely on.
#include "fakes/MainWindowFixture.h"
#include "qtview/Pictures.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

const QString kSkinSource = QStringLiteral(ZINTARO_SKIN_DIR "/");
const QString kDataSource = QStringLiteral(ZINTARO_SHIPPED_DATA_DIR "/");

// The one file in the manifest that ships in the program folder instead of the resources.
QString PathOf(const qtview::SkinEntry& entry)
{
    return (entry.content == u"black" ? kDataSource : kSkinSource) + entry.file;
}

// Pixmaps keep premultiplied colour, so pictures are compared in that form.
QImage Comparable(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Load(const QString& file)
{
    return Comparable(QImage(kSkinSource + file));
}

double Luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

class SkinTest : public testing::Test {
protected:
    QList<qtview::SkinEntry> entries = qtview::ReadSkinManifest(kSkinSource + "manifest.txt");

    const qtview::SkinEntry* Entry(const QString& content) const
    {
        for (const auto& e : entries) {
            if (e.content == content) {
                return &e;
            }
        }
        ADD_FAILURE() << "no picture with content " << content.toStdString();
        return nullptr;
    }
};

TEST_F(SkinTest, EveryListedPictureIsThereAtItsSizeAndNothingElse)
{
    ASSERT_GT(entries.size(), 0);
    QSet<QString> listed;
    QSet<QString> controls;
    for (const auto& e : entries) {
        const QImage image(PathOf(e));
        ASSERT_FALSE(image.isNull()) << e.file.toStdString();
        EXPECT_EQ(image.size(), QSize(e.width, e.height)) << e.file.toStdString();
        listed.insert(e.file);
        if (e.file.endsWith(u".png")) {
            // The same picture for a screen of twice the density, at twice the size.
            const QString sharpFile = e.file.chopped(4) + QStringLiteral("@2x.png");
            const QImage sharp(kSkinSource + sharpFile);
            EXPECT_EQ(sharp.size(), QSize(2 * e.width, 2 * e.height)) << sharpFile.toStdString();
            listed.insert(sharpFile);
        }
        for (const QString& c : e.controls) {
            EXPECT_FALSE(controls.contains(c)) << c.toStdString() << " has two pictures";
            controls.insert(c);
        }
    }
    for (const QString& file : QDir(kSkinSource).entryList(QDir::Files)) {
        EXPECT_TRUE(file == u"manifest.txt" || listed.contains(file))
            << file.toStdString() << " is not in the manifest";
    }
}

TEST_F(SkinTest, ProgramDrawsEveryControlWithItsListedPicture)
{
    const qtview::Pictures pictures;
    for (const auto& e : entries) {
        for (const QString& control : e.controls) {
            EXPECT_EQ(Comparable(pictures.ForControl(control).toImage()), Load(e.file))
                << control.toStdString();
        }
    }
    for (int i = 0; i < 4; ++i) {
        const auto* mode = Entry(QStringLiteral("mode:%1").arg(i));
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(Comparable(pictures.ForControl(QString(), i).toImage()), Load(mode->file));
    }
    for (int i = 0; i < 5; ++i) {
        const auto* icon = Entry(QStringLiteral("tree:%1").arg(i));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(Comparable(pictures.TreeIcon(i).pixmap(16, 16).toImage()), Load(icon->file));
    }
}

class MainWindowPictures : public fakes::MainWindowFixture { };

TEST_F(MainWindowPictures, EveryImageControlOfTheMainWindowHasAPicture)
{
    Create();
    const qtview::Pictures pictures;
    int images = 0;
    std::function<void(ui::Control&)> visit = [&](ui::Control& control) {
        if (control.Kind() == ui::ControlKind::Image) {
            ++images;
            EXPECT_FALSE(pictures.ForControl(QString::fromStdString(control.Name())).isNull())
                << control.Name();
        }
        for (ui::Control* child : control.Children()) {
            visit(*child);
        }
    };
    visit(*form);
    EXPECT_GT(images, 0);
}

TEST_F(SkinTest, WallpaperIsPureBlack)
{
    const auto* e = Entry(QStringLiteral("black"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->file, u"Back.jpg");
    const QImage image = QImage(PathOf(*e)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
        }
    }
}

// The options window shows the side bars unscaled, so they are its side pictures and must be
// at least as high as that window (260).
TEST_F(SkinTest, OptionsSidePicturesAreTheMainBars)
{
    for (const char* bar : { "Leftbar", "Rightbar" }) {
        const qtview::SkinEntry* found = nullptr;
        for (const auto& e : entries) {
            if (e.controls.contains(QLatin1String(bar))) {
                found = &e;
            }
        }
        ASSERT_NE(found, nullptr) << bar;
        EXPECT_EQ(found->content, u"sidebar");
        EXPECT_EQ(found->width, 75);
        EXPECT_GE(found->height, 260);
        EXPECT_TRUE(found->controls.contains(QLatin1String(bar[0] == 'L' ? "Image7" : "Image8")));
    }
}

// Off and on differ clearly (the on pictures glow blue), and the glyph tells shuffle from repeat:
// the order is shuffle off, shuffle on, repeat off, repeat on.
TEST_F(SkinTest, ModePicturesComeInOrderAndOnDiffersFromOff)
{
    QImage mode[4];
    for (int i = 0; i < 4; ++i) {
        const auto* e = Entry(QStringLiteral("mode:%1").arg(i));
        ASSERT_NE(e, nullptr);
        mode[i] = Load(e->file);
    }
    auto blueness = [](const QImage& image) {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                sum += qAlpha(c) / 255.0 * (qBlue(c) - qRed(c));
            }
        }
        return sum / (image.width() * image.height());
    };
    // The glyph: the white pixels.
    auto glyphDistance = [](const QImage& a, const QImage& b) {
        int differ = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                auto white = [](QRgb c) {
                    return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220 && qAlpha(c) > 220;
                };
                differ += white(a.pixel(x, y)) != white(b.pixel(x, y));
            }
        }
        return differ;
    };
    for (int off : { 0, 2 }) {
        EXPECT_GT(blueness(mode[off + 1]), blueness(mode[off]) + 30) << "mode " << off + 1;
        EXPECT_LT(glyphDistance(mode[off], mode[off + 1]), glyphDistance(mode[off], mode[2 - off]));
    }
    const auto* shuffle = Entry(QStringLiteral("mode:0"));
    const auto* repeat = Entry(QStringLiteral("mode:2"));
    ASSERT_TRUE(shuffle && repeat);
    EXPECT_EQ(shuffle->controls, QStringList { QStringLiteral("Zufall") });
    EXPECT_EQ(repeat->controls, QStringList { QStringLiteral("Wiederholen") });
}

// The product's name above the word AutoUpdate on a dark background: bright lettering in
// separate bands, the name's band taller than the word's below it, the rest dark.
TEST_F(SkinTest, UpdatePictureIsLetteringOnDark)
{
    const auto* e = Entry(QStringLiteral("update"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(QSize(e->width, e->height), QSize(490, 430));
    const QImage image = Load(e->file);
    double sum = 0;
    std::vector<bool> lettered(image.height());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double l = Luminance(image.pixel(x, y));
            sum += l;
            lettered[y] = lettered[y] || l > 0.15;
        }
    }
    EXPECT_LT(sum / (image.width() * image.height()), 0.05);
    std::vector<std::pair<int, int>> bands; // first row, height
    for (int y = 0; y < image.height(); ++y) {
        if (lettered[y] && (y == 0 || !lettered[y - 1])) {
            bands.push_back({ y, 0 });
        }
        if (lettered[y]) {
            ++bands.back().second;
        }
    }
    ASSERT_GE(bands.size(), 2u);
    const auto name = bands[bands.size() - 2];
    const auto word = bands.back();
    EXPECT_GT(name.second, word.second);
    EXPECT_LT(word.first + word.second, image.height() / 2 + 60) << "room for the status line";
}

// White captions sit on these pictures; each keeps a contrast of at least 4.5 : 1 to white.
TEST_F(SkinTest, WhiteCaptionsStayReadable)
{
    for (const char* file : { "Header.png", "Footer.png", "Paneltop.png", "Panelbottom.png",
             "Menuback.png", "Entryback.png", "Loadbar.png", "Optionbutton.png" }) {
        const QImage image = Load(QString::fromLatin1(file));
        double sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                sum += Luminance(image.pixel(x, y));
            }
        }
        const double mean = sum / (image.width() * image.height());
        EXPECT_GE(1.05 / (mean + 0.05), 4.5) << file;
    }
}

// Stretched pieces are the same along their stretch, and the corners continue their profile,
// so no seam shows at any window size; the side bars are dark, so nothing light shows between
// the panels and the frame.
TEST_F(SkinTest, StretchedPiecesMeetWithoutSeams)
{
    struct Piece {
        const char* file;
        Qt::Orientation stretch;
    };
    for (const Piece& p :
        { Piece { "Header.png", Qt::Horizontal }, { "Footer.png", Qt::Horizontal },
            { "Paneltop.png", Qt::Horizontal }, { "Panelbottom.png", Qt::Horizontal },
            { "Menuback.png", Qt::Horizontal }, { "Entryback.png", Qt::Horizontal },
            { "Loadbar.png", Qt::Horizontal }, { "Volumefull.png", Qt::Horizontal },
            { "Leftbar.png", Qt::Vertical }, { "Rightbar.png", Qt::Vertical } }) {
        const QImage image = Load(QString::fromLatin1(p.file));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb first
                    = p.stretch == Qt::Horizontal ? image.pixel(0, y) : image.pixel(x, 0);
                ASSERT_EQ(image.pixel(x, y), first) << p.file << " at " << x << "," << y;
            }
        }
    }
    // Each corner's column that touches the stretched piece equals the piece's column.
    struct Joint {
        const char* corner;
        int cornerColumn; // -1: the last
        const char* piece;
    };
    for (const Joint& j :
        { Joint { "Topleft.png", -1, "Header.png" }, { "Topright.png", 0, "Header.png" },
            { "Bottomleft.png", -1, "Footer.png" }, { "Resize.png", 0, "Footer.png" },
            { "Paneltopleft.png", -1, "Paneltop.png" }, { "Paneltopright.png", 0, "Paneltop.png" },
            { "Panelbottomleft.png", -1, "Panelbottom.png" },
            { "Panelbottomright.png", 0, "Panelbottom.png" } }) {
        const QImage corner = Load(QString::fromLatin1(j.corner));
        const QImage piece = Load(QString::fromLatin1(j.piece));
        ASSERT_EQ(corner.height(), piece.height()) << j.corner;
        const int x = j.cornerColumn < 0 ? corner.width() - 1 : j.cornerColumn;
        for (int y = 0; y < piece.height(); ++y) {
            EXPECT_EQ(corner.pixel(x, y), piece.pixel(0, y)) << j.corner << " row " << y;
        }
    }
    // The panels begin 10 pixels in from the window's sides; beyond that the bars show only
    // in the gaps above and below the panels, where they stay black.
    for (const char* bar : { "Leftbar.png", "Rightbar.png" }) {
        const QImage image = Load(QString::fromLatin1(bar));
        for (int i = 10; i < image.width(); ++i) {
            const int x = bar[0] == 'L' ? i : image.width() - 1 - i;
            EXPECT_LT(Luminance(image.pixel(x, 0)), 0.005) << bar << " column " << x;
        }
    }
}

} // namespace
