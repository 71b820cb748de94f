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
// the catalogue tree. The manifest is read once; a picture is decoded the first time it is drawn
// and kept, so the windows that are never opened cost nothing of their pictures. UI thread only.
class Pictures {
public:
    Pictures();
    // The control's own picture, or picture `index` of the mode buttons' list when index >= 0.
    const QPixmap& ForControl(const QString& name, int index = -1) const;
    QIcon TreeIcon(int index) const;

private:
    // The decoded picture of the manifest's entry `entry`; an empty one for -1 or a file that
    // does not load.
    const QPixmap& Picture(int entry) const;

    QStringList files_; // the manifest's pictures, by entry
    QHash<QString, int> byName_; // control name -> entry
    int modeButtons_[4] = { -1, -1, -1, -1 }; // shuffle off, shuffle on, repeat off, repeat on
    int treeIcons_[5] = { -1, -1, -1, -1, -1 };
    qreal pixelRatio_ = 1.0;
    mutable QHash<int, QPixmap> decoded_;
    mutable QHash<int, QIcon> icons_;
    QPixmap empty_;
};

} // namespace qtview
