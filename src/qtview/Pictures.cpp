#include "qtview/Pictures.h"

#include <QFile>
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
{
    for (const SkinEntry& entry : ReadSkinManifest(kSkinFolder + QStringLiteral("manifest.txt"))) {
        // Pictures shipped beside the program (the desktop wallpaper) are not compiled in.
        const QPixmap picture(kSkinFolder + entry.file);
        if (picture.isNull()) {
            continue;
        }
        for (const QString& control : entry.controls) {
            byName_.insert(control, picture);
        }
        if (const int mode = IndexAfter(entry.content, QLatin1StringView("mode:"), 4); mode >= 0) {
            modeButtons_[mode] = picture;
        }
        if (const int icon = IndexAfter(entry.content, QLatin1StringView("tree:"), 5); icon >= 0) {
            treeIcons_[icon] = QIcon(picture);
        }
    }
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
