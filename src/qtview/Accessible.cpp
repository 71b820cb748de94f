#include "qtview/Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace qtview {
namespace {

// Owned by the UI thread, like the widgets they name; an entry leaves with its widget.
QHash<const QObject*, ui::Control*>& Buttons()
{
    static QHash<const QObject*, ui::Control*> buttons;
    return buttons;
}

QSet<const QObject*>& Hidden()
{
    static QSet<const QObject*> hidden;
    return hidden;
}

QString SpokenName(const ui::Control& control)
{
    std::string name;
    if (control.Kind() == ui::ControlKind::Label) {
        name = static_cast<const ui::Label&>(control).Caption();
    } else if (control.Kind() == ui::ControlKind::Image) {
        if (const ui::Label* caption = static_cast<const ui::Image&>(control).CaptionLabel()) {
            name = caption->Caption();
        }
    }
    for (const std::string* other : { &control.Hint(), &control.AccessibleName() }) {
        if (name.find_first_not_of(' ') == std::string::npos) {
            name = *other;
        }
    }
    return QString::fromStdString(name).trimmed();
}

class ButtonAccessible : public QAccessibleWidget {
public:
    ButtonAccessible(QWidget* widget, ui::Control& control)
        : QAccessibleWidget(widget, QAccessible::Button)
        , control_(control)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            return SpokenName(control_);
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (!widget()->isEnabled()) {
            return;
        }
        // The click may wait for a page with the event loop running: the reader's call is
        // answered first.
        QMetaObject::invokeMethod(
            widget(),
            [w = QPointer<QWidget>(widget()), &control = control_] {
                if (w != nullptr && control.OnClick) {
                    control.OnClick();
                }
            },
            Qt::QueuedConnection);
    }

private:
    ui::Control& control_;
};

// A widget whose children include labels drawn on pictures: those are left out, their text
// being the picture's name.
class ContainerAccessible : public QAccessibleWidget {
public:
    explicit ContainerAccessible(QWidget* widget)
        : QAccessibleWidget(widget, widget->isWindow() ? QAccessible::Window : QAccessible::Client)
    {
    }

    int childCount() const override { return static_cast<int>(Shown().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> shown = Shown();
        return index >= 0 && index < shown.size()
            ? QAccessible::queryAccessibleInterface(shown[index])
            : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr
            ? static_cast<int>(Shown().indexOf(qobject_cast<QWidget*>(child->object())))
            : -1;
    }

private:
    QList<QWidget*> Shown() const
    {
        QList<QWidget*> shown;
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w != nullptr && !w->isWindow() && !Hidden().contains(w)) {
                shown.append(w);
            }
        }
        return shown;
    }
};

// Asked about every object a screen reader may meet, the engine's own among them, whose classes
// keep their type information to themselves: the sanitizer's check of the dynamic type would
// take those for broken objects.
[[gnu::no_sanitize("vptr")]] QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (!object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (ui::Control* control = Buttons().value(object)) {
        return new ButtonAccessible(widget, *control);
    }
    for (QObject* child : object->children()) {
        if (Hidden().contains(child)) {
            return new ContainerAccessible(widget);
        }
    }
    return nullptr;
}

void Install()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(Factory);
    }
}

} // namespace

void MakeAccessibleButton(QWidget* widget, ui::Control& control)
{
    Install();
    Buttons().insert(widget, &control);
    QObject::connect(widget, &QObject::destroyed, [widget] { Buttons().remove(widget); });
}

void HideFromScreenReader(QWidget* widget)
{
    Install();
    Hidden().insert(widget);
    QObject::connect(widget, &QObject::destroyed, [widget] { Hidden().remove(widget); });
}

} // namespace qtview
