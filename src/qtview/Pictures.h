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
    const QPixmap& ForControl(const QString& name) const;
    QIcon TreeIcon(int index) const;

private:
    QHash<QString, QPixmap> byName_;
    QPixmap empty_;
    QIcon treeIcons_[5];
};

} // namespace qtview
