#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace qtview {

// One line of the skin's manifest: a picture file, its size, the controls that show it and the
// content it must have ("-" when the artwork is free).
struct SkinEntry {
    QString file;
    int width = 0;
    int height = 0;
    QStringList controls;
    QString content;
};

// Reads the manifest; lines that are empty, comments or malformed are skipped, so a bad line
// shows as a missing picture (and fails the skin test) instead of stopping the program.
QList<SkinEntry> ReadSkinManifest(const QString& path);

// The skin compiled into the program: its manifest and pictures under this resource folder.
inline const QString kSkinFolder = QStringLiteral(":/zintaro/skin/");

// The window's skin: a picture for each image control, by control name, and the five icons of
// the catalogue tree. Loaded once from the resources and kept.
class Pictures {
public:
    Pictures();
    // The control's own picture, or picture `index` of the mode buttons' list when index >= 0.
    const QPixmap& ForControl(const QString& name, int index = -1) const;
    QIcon TreeIcon(int index) const;

private:
    QHash<QString, QPixmap> byName_;
    QPixmap empty_;
    QPixmap modeButtons_[4]; // shuffle off, shuffle on, repeat off, repeat on
    QIcon treeIcons_[5];
};

} // namespace qtview
