#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace qtview {

// The window's skin: a picture for each image control, by control name, and the five icons of
// the catalogue tree. Drawn once and kept.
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
