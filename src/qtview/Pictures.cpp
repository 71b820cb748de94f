#include "qtview/Pictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

namespace qtview {
namespace {

// "mode:2" with prefix "mode:" and count 4 gives 2; anything else gives -1.
int IndexAfter(const QString& content, QLatin1StringView prefix, int count)
{
    if (!content.startsWith(prefix)) {
        return -1;
    }
    bool ok = false;
    const int index = content.mid(prefix.size()).toInt(&ok);
    return ok && index >= 0 && index < count ? index : -1;
}

// Beside NAME.png the skin holds NAME@2x.png, drawn at twice the resolution.
QString DoubleSizeFile(const QString& file)
{
    return file.chopped(4) + QStringLiteral("@2x") + file.right(4);
}

// The picture for a screen of this pixel ratio: the double-size drawing above 1, carrying its
// ratio so that it takes the place of the single one, with the same logical size.
QPixmap SkinPicture(const QString& file, qreal pixelRatio)
{
    if (pixelRatio > 1.0) {
        QPixmap sharp(kSkinFolder + DoubleSizeFile(file));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    return QPixmap(kSkinFolder + file);
}

} // namespace

QList<SkinEntry> ReadSkinManifest(const QString& path)
{
    QList<SkinEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return entries;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() != 5) {
            continue;
        }
        SkinEntry entry;
        bool widthOk = false;
        bool heightOk = false;
        entry.file = fields[0];
        entry.width = fields[1].toInt(&widthOk);
        entry.height = fields[2].toInt(&heightOk);
        if (!widthOk || !heightOk) {
            continue;
        }
        if (fields[3] != u"-") {
            entry.controls = fields[3].split(u',', Qt::SkipEmptyParts);
        }
        entry.content = fields[4];
        entries.append(entry);
    }
    return entries;
}

Pictures::Pictures()
    // Without an application (a test) the screen is taken as a plain one.
    : pixelRatio_(qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0)
{
    for (const SkinEntry& entry : ReadSkinManifest(kSkinFolder + QStringLiteral("manifest.txt"))) {
        const int index = static_cast<int>(files_.size());
        files_.append(entry.file);
        for (const QString& control : entry.controls) {
            byName_.insert(control, index);
        }
        if (const int mode = IndexAfter(entry.content, QLatin1StringView("mode:"), 4); mode >= 0) {
            modeButtons_[mode] = index;
        }
        if (const int icon = IndexAfter(entry.content, QLatin1StringView("tree:"), 5); icon >= 0) {
            treeIcons_[icon] = index;
        }
    }
}

const QPixmap& Pictures::Picture(int entry) const
{
    if (entry < 0 || entry >= files_.size()) {
        return empty_;
    }
    auto it = decoded_.constFind(entry);
    if (it == decoded_.constEnd()) {
        // Pictures shipped beside the program (the desktop wallpaper) are not compiled in: they
        // stay empty here.
        it = decoded_.insert(entry, SkinPicture(files_[entry], pixelRatio_));
    }
    return *it;
}

const QPixmap& Pictures::ForControl(const QString& name, int index) const
{
    if (index >= 0 && index < 4) {
        return Picture(modeButtons_[index]);
    }
    return Picture(byName_.value(name, -1));
}

QIcon Pictures::TreeIcon(int index) const
{
    if (index < 0 || index >= 5 || treeIcons_[index] < 0) {
        return QIcon();
    }
    auto it = icons_.constFind(index);
    if (it == icons_.constEnd()) {
        const QPixmap& picture = Picture(treeIcons_[index]);
        it = icons_.insert(index, picture.isNull() ? QIcon() : QIcon(picture));
    }
    return *it;
}

} // namespace qtview
