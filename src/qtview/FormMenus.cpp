#include "qtview/FormMenus.h"

#include "qtview/ControlBuilders.h"
#include "qtview/SkinPalette.h"
#include "ui/Menu.h"

#include <QMenu>
#include <QMenuBar>

namespace qtview {
namespace {

// connections: where the subscriptions to the items' changes go; null for a pop-up menu, which
// is made anew at each opening.
void FillMenu(QMenu* menu, const std::vector<ui::MenuItem*>& items, ui::Connections* connections)
{
    const bool checkable = connections != nullptr;
    for (ui::MenuItem* item : items) {
        QAction* action = menu->addAction(Text(item->Caption()));
        action->setObjectName(QString::fromStdString(item->Name()));
        action->setCheckable(checkable);
        action->setChecked(item->Checked());
        // The model decides the check marks; the toolkit's own toggle is put right afterwards.
        QObject::connect(action, &QAction::triggered, menu, [action, item] {
            item->Click();
            action->setChecked(item->Checked());
        });
        if (checkable) {
            connections->push_back(item->Changed.Connect([action, item] {
                action->setText(Text(item->Caption()));
                action->setChecked(item->Checked());
            }));
        }
    }
}

} // namespace

void FillMenuBar(
    QMenuBar* bar, const std::vector<ui::MenuItem*>& mainMenu, ui::Connections& connections)
{
    // On the window's black the bar's own black text would not show.
    bar->setStyleSheet(palette::MenuBarStyle());
    for (ui::MenuItem* item : mainMenu) {
        if (item->Items().empty()) {
            QAction* action = bar->addAction(Text(item->Caption()));
            action->setObjectName(QString::fromStdString(item->Name()));
            QObject::connect(action, &QAction::triggered, bar, [item] { item->Click(); });
            connections.push_back(
                item->Changed.Connect([action, item] { action->setText(Text(item->Caption())); }));
        } else {
            QMenu* menu = bar->addMenu(Text(item->Caption()));
            menu->setObjectName(QString::fromStdString(item->Name()));
            FillMenu(menu, item->Items(), &connections);
            connections.push_back(
                item->Changed.Connect([menu, item] { menu->setTitle(Text(item->Caption())); }));
        }
    }
}

void AttachPopup(QWidget* widget, ui::PopupMenu& popup)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        widget, &QWidget::customContextMenuRequested, widget, [widget, &popup](const QPoint& at) {
            QMenu menu(widget);
            menu.setObjectName(QString::fromStdString(popup.Name()));
            menu.setStyleSheet(palette::MenuStyle());
            FillMenu(&menu, popup.Items(), nullptr);
            // Captions change with the language; the menu is made anew at each opening.
            menu.exec(widget->mapToGlobal(at));
        });
}

} // namespace qtview
