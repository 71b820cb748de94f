/*
 * Creates the Qt widget for one skinned control at a time and ties the two together in both
 * directions. Model signals such as Changed update the widget through subscriptions added to the
 * caller's connections, while Qt signals and overridden key handlers pass the user's actions to
 * the control. Where a view update could come back as user input, a shared flag or a comparison of
 * values stops the echo. Widgets and lambdas hold references to their controls, so the controls
 * must outlive them. Apart from the scroll box, no builder emits Changed itself, so anything set
 * only in a Changed handler waits for the first emission.
 */
#include "qtview/ControlBuilders.h"

#include "qtview/KeyPress.h"
#include "qtview/Pictures.h"
#include "qtview/QtTextMetrics.h"
#include "qtview/SkinFocus.h"
#include "qtview/SkinPalette.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <memory>

namespace qtview {
namespace {

class PictureWidget : public QWidget {
public:
    // Keeps references to control and pictures but copies the name, so a later change of the
    // control's name would not alter which picture is looked up.
    PictureWidget(ui::Image& control, const Pictures& pictures, QWidget* parent)
        : QWidget(parent)
        , control_(control)
        , pictures_(pictures)
        , name_(QString::fromStdString(control.Name()))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        {
            // This block ends the painter before outline_ paints on the same widget, since Qt
            // allows only one active painter per paint device.
            QPainter p(this);
            p.drawPixmap(rect(), pictures_.ForControl(name_, control_.PictureIndex()));
        }
        outline_.Paint(this);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        outline_.FocusIn(event);
        QWidget::focusInEvent(event);
        // The outline is drawn in paintEvent, so a change of focus shows only after a repaint.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    ui::Image& control_;
    const Pictures& pictures_;
    QString name_;
    FocusOutline outline_;
};

// A list box's rows in the list's own font and colours; a row that keeps a black background
// when selected shows only its text in the highlight text colour.
class ListWidget : public QListWidget {
public:
    ListWidget(ui::ListBox& list, QWidget* parent)
        : QListWidget(parent)
        , list_(list)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // OnKeyDown runs first and is not told the key; it cannot stop the handling below.
        if (list_.OnKeyDown) {
            list_.OnKeyDown();
        }
        // A true result means the model has used the key, so the list neither moves its row nor
        // treats Space as a click.
        if (list_.OnKeyPress && list_.OnKeyPress(ToKeyPress(*event))) {
            event->accept();
            return;
        }
        // Space does to the current row what a click on it does.
        if (event->key() == Qt::Key_Space && list_.OnClick && list_.ItemIndex() >= 0) {
            list_.OnClick();
            return;
        }
        // Other keys, and Space without a selected row or an OnClick handler, get Qt's own
        // handling. If that moves the current row, currentRowChanged carries it to the model.
        QListWidget::keyPressEvent(event);
    }

private:
    ui::ListBox& list_;
};

// A field that hands each key to the model first: Enter and the arrows can mean more there
// than the field's own editing.
class LineWidget : public QLineEdit {
public:
    LineWidget(ui::Edit& edit, QWidget* parent)
        : QLineEdit(parent)
        , edit_(edit)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // On false the key goes on to QLineEdit, and any edit it makes reaches the model through
        // textEdited in BuildEdit.
        if (edit_.OnKeyPress && edit_.OnKeyPress(ToKeyPress(*event))) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    ui::Edit& edit_;
};

// Every row is the list box's item height tall, whatever its text; rows come in batches
// without a size of their own.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    RowHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent)
        , height_(height)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return { 0, height_ };
    }

private:
    // Taken once when the list is built; a later change of the model's item height does not reach
    // the rows.
    int height_;
};

// Reads the rows from first up to, but not including, first + count: first 5 and count 3 give rows
// 5, 6 and 7. A count of 0 gives an empty list. The model must already hold the whole range.
QStringList RowTexts(const ui::ListBox& list, int first, int count)
{
    QStringList texts;
    texts.reserve(count);
    for (int i = first; i < first + count; ++i) {
        texts.append(Text(list.Item(i)));
    }
    return texts;
}

// A closed drop-down hands its keys to the model, whose rules choose the entry; the open
// list is the toolkit's own.
class ComboWidget : public QComboBox {
public:
    ComboWidget(ui::ComboBox& box, QWidget* parent)
        : QComboBox(parent)
        , box_(box)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // QComboBox::keyPressEvent is never called, so Qt's own arrow keys and type-to-find cannot
        // change the entry behind the model's back.
        switch (box_.UserKey(ToKeyPress(*event))) {
        case ui::ComboBox::KeyResult::Done:
            event->accept();
            break;
        case ui::ComboBox::KeyResult::OpenList:
            showPopup();
            break;
        case ui::ComboBox::KeyResult::NotMine:
            // An ignored key event is offered by Qt to the parent widget, which lets the window
            // handle keys the box has no use for.
            event->ignore();
            break;
        }
    }

private:
    ui::ComboBox& box_;
};

} // namespace

QString Text(const std::string& text)
{
    // fromStdString reads the bytes as UTF-8, so the model's strings must be in that encoding.
    return QString::fromStdString(text);
}

void SyncGeometry(QWidget* w, const ui::Control& c)
{
    // Left and Top count from the parent widget's corner, so the widget must be a child of the one
    // that stands for the control's container.
    w->setGeometry(c.Left(), c.Top(), c.Width(), c.Height());
    w->setEnabled(c.Enabled());
    w->setVisible(c.Visible());
}

QWidget* BuildPanel(ui::Panel& panel, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    // A plain child QWidget does not fill its background by itself; without this the palette
    // colour set below would not be seen.
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, palette::FromStored(panel.BackgroundColor()));
    widget->setPalette(pal);
    return widget;
}

QWidget* BuildPicture(
    ui::Image& image, const Pictures& pictures, QWidget* parent, ui::Connections& connections)
{
    auto* picture = new PictureWidget(image, pictures, parent);
    // Asking for a repaint is enough, because paintEvent reads the picture index afresh. Several
    // changes before the next paint merge into one.
    connections.push_back(image.Changed.Connect([picture] { picture->update(); }));
    return picture;
}

// The caption, colour and final font are set only inside the Changed handler, so the label stays
// empty until the control first emits it.
QWidget* BuildLabel(ui::Label& label, QWidget* parent, ui::Connections& connections)
{
    auto* qlabel = new SkinLabel(parent);
    qlabel->setFont(LabelFont());
    qlabel->setTextFormat(Qt::PlainText);
    qlabel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    connections.push_back(label.Changed.Connect([qlabel, &label] {
        // Starts from a base font each time, so bold or a pixel size from an earlier change does
        // not linger. A height of 0 keeps the base font's size.
        QFont font = label.Bold() ? BoldLabelFont() : LabelFont();
        if (label.FontHeight() > 0) {
            font.setPixelSize(label.FontHeight());
        }
        qlabel->setFont(font);
        // A label cut to a fixed width (a long translated caption) ends in an ellipsis
        // instead of a half letter.
        const QString text = Text(label.Caption());
        // The font has to be set before this, since fontMetrics measures with it. With a width of
        // 60, a caption 100 pixels wide is shortened until it fits in 60 together with its
        // ellipsis.
        qlabel->setText(label.AutoSize()
                ? text
                : qlabel->fontMetrics().elidedText(text, Qt::ElideRight, label.Width()));
        qlabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                  .arg(palette::Css(palette::FromStored(label.FontColor()))));
    }));
    return qlabel;
}

// Rows, row texts and selection each follow their own model signal, while clicks and moves of the
// current row go back to the model. The initial rows are loaded here, but the selection is first
// matched when one of the model's signals arrives.
QWidget* BuildListBox(ui::ListBox& list, QWidget* parent, ui::Connections& connections)
{
    auto* qlist = new ListWidget(list, parent);
    qlist->setFrameShape(QFrame::NoFrame);
    qlist->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    qlist->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    qlist->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt may then measure one row and use its size for all, which keeps long lists quick. This
    // holds because RowHeightDelegate gives every row the same height.
    qlist->setUniformItemSizes(true);
    qlist->setTextElideMode(Qt::ElideNone); // a long status is cut, as the columns are narrow
    qlist->setFont(BoldLabelFont());
    const QString selected = list.SelectionLook() == ui::ListBox::Selection::BlackBackground
        ? QStringLiteral(
            "QListWidget::item:selected { background: %1; color: palette(highlighted-text); }")
              .arg(palette::Css(palette::kBackground))
        : QStringLiteral("QListWidget::item:selected { background: palette(highlight); color: "
                         "palette(highlighted-text); }");
    qlist->setStyleSheet(palette::TextWidgetStyle("QListWidget")
        + QStringLiteral("QListWidget::item { padding-left: 2px; }") + selected);
    // A view does not take ownership of its delegate; having qlist as parent is what frees it.
    qlist->setItemDelegate(new RowHeightDelegate(list.ItemHeight(), qlist));
    // Done before currentRowChanged is connected, so filling the list cannot write to the model's
    // selection.
    qlist->addItems(RowTexts(list, 0, list.Count()));
    // True while the view is applying a model change. It is shared because the lambdas that read
    // and set it outlive this function.
    auto syncing = std::make_shared<bool>(false);
    // The view follows the model row by row and never rebuilds the list for a row: a queue of
    // thousands of entries would be rebuilt thousands of times. Qt moves its current row as rows
    // come and go; the model's selection is the one that counts.
    const auto syncSelection = [qlist, &list] {
        if (qlist->currentRow() != list.ItemIndex()) {
            // A negative ItemIndex leaves the list without a current row.
            qlist->setCurrentRow(list.ItemIndex());
        }
    };
    connections.push_back(list.Changed.Connect([syncing, syncSelection] {
        // The guard puts back the previous value rather than false, so a signal nested in another
        // one does not lift the outer protection.
        const QScopedValueRollback guard(*syncing, true);
        syncSelection();
    }));
    connections.push_back(
        list.RowsInserted.Connect([qlist, &list, syncing, syncSelection](int first, int count) {
            const QScopedValueRollback guard(*syncing, true);
            // The texts come from the model, so RowsInserted must fire after the model has taken
            // in the new rows.
            qlist->insertItems(first, RowTexts(list, first, count));
            syncSelection();
        }));
    connections.push_back(
        list.RowsRemoved.Connect([qlist, syncing, syncSelection](int first, int count) {
            const QScopedValueRollback guard(*syncing, true);
            if (first == 0 && count == qlist->count()) {
                // Removing every row is done in one step instead of one by one.
                qlist->clear();
            } else {
                // Goes from the last row to the first so that the remaining numbers stay valid:
                // first 2 and count 3 remove rows 4, 3 and 2. takeItem gives up ownership, hence
                // the delete.
                for (int row = first + count - 1; row >= first; --row) {
                    delete qlist->takeItem(row);
                }
            }
            syncSelection();
        }));
    connections.push_back(list.ItemChanged.Connect([qlist, &list](int row) {
        // item() returns null for a row the view does not have, and such a change is skipped.
        if (QListWidgetItem* item = qlist->item(row)) {
            item->setText(Text(list.Item(row)));
        }
    }));
    QObject::connect(qlist, &QListWidget::currentRowChanged, qlist, [&list, syncing](int row) {
        if (!*syncing) {
            list.SetItemIndex(row);
        }
    });
    QObject::connect(
        qlist, &QListWidget::itemClicked, qlist, [&list, qlist](QListWidgetItem* item) {
            // The index is set before OnClick so the handler finds the clicked row selected. A
            // click on the row that is already current causes no currentRowChanged, yet OnClick
            // still runs.
            list.SetItemIndex(qlist->row(item));
            if (list.OnClick) {
                list.OnClick();
            }
        });
    QObject::connect(
        qlist, &QListWidget::itemDoubleClicked, qlist, [&list, qlist](QListWidgetItem* item) {
            list.SetItemIndex(qlist->row(item));
            if (list.OnDblClick) {
                list.OnDblClick();
            }
        });
    return qlist;
}

QWidget* BuildEdit(ui::Edit& edit, QWidget* parent, ui::Connections& connections)
{
    auto* line = new LineWidget(edit, parent);
    line->setFrame(false);
    // A maximum of 0 leaves QLineEdit's own limit in place.
    if (edit.MaxLength() > 0) {
        line->setMaxLength(edit.MaxLength());
    }
    QFont font = LabelFont();
    font.setPixelSize(13);
    line->setFont(font);
    line->setStyleSheet(palette::TextWidgetStyle("QLineEdit"));
    // textEdited fires for the user's edits but not for setText, so text coming from the model is
    // not sent back to it.
    QObject::connect(line, &QLineEdit::textEdited, line,
        [&edit](const QString& text) { edit.SetText(text.toStdString()); });
    connections.push_back(edit.Changed.Connect([line, &edit] {
        // setText moves the cursor to the end and drops the undo history. Without the comparison,
        // the echo of the user's own typing would do that in mid-word.
        if (line->text() != Text(edit.Text())) {
            line->setText(Text(edit.Text()));
        }
    }));
    return line;
}

QWidget* BuildCheckBox(ui::CheckBox& box, QWidget* parent, ui::Connections& connections)
{
    auto* check = new QCheckBox(parent);
    check->setFont(LabelFont());
    check->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; }").arg(palette::Css(palette::kText)));
    // toggled also fires when the Changed handler calls setChecked, but then it hands back the
    // value the model already has. Qt emits nothing when the state stays the same, which ends the
    // exchange.
    QObject::connect(
        check, &QCheckBox::toggled, check, [&box](bool checked) { box.SetChecked(checked); });
    connections.push_back(box.Changed.Connect([check, &box] {
        check->setText(Text(box.Caption()));
        check->setChecked(box.Checked());
    }));
    return check;
}

QWidget* BuildComboBox(ui::ComboBox& box, QWidget* parent, ui::Connections& connections)
{
    auto* combo = new ComboWidget(box, parent);
    combo->setEditable(false);
    combo->setFont(LabelFont());
    // With a tab stop the box takes focus by Tab and by click, otherwise by click alone.
    combo->setFocusPolicy(box.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    combo->setStyleSheet(palette::TextWidgetStyle("QComboBox")
        + QStringLiteral("QComboBox QAbstractItemView { background: %1; color: %2; "
                         "selection-background-color: palette(highlight); "
                         "selection-color: palette(highlighted-text); }")
              .arg(palette::Css(palette::kBackground), palette::Css(palette::kText)));
    auto syncing = std::make_shared<bool>(false);
    connections.push_back(box.Changed.Connect([combo, &box, syncing] {
        const QScopedValueRollback guard(*syncing, true);
        QStringList items;
        for (const std::string& text : box.Items()) {
            items.append(Text(text));
        }
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) {
            shown.append(combo->itemText(i));
        }
        // The entries are rebuilt only when their texts differ, so a mere change of selection
        // leaves them alone.
        if (shown != items) {
            combo->clear();
            combo->addItems(items);
            for (int i = 0; i < combo->count(); ++i) {
                // clear() drops the size hints along with the entries, so they are set again after
                // each rebuild.
                combo->setItemData(i, QSize(0, box.ItemHeight()), Qt::SizeHintRole);
            }
        }
        // Must follow the rebuild, because Qt makes the first entry current when an empty box is
        // filled.
        if (combo->currentIndex() != box.ItemIndex()) {
            combo->setCurrentIndex(box.ItemIndex());
        }
    }));
    // Only what the user picks is a change; the model's own selection is an echo.
    QObject::connect(combo, &QComboBox::activated, combo, [&box, syncing](int index) {
        if (!*syncing) {
            // activated also comes when the user picks the entry already shown, so UserChoose can
            // receive the current index.
            box.UserChoose(index);
        }
    });
    return combo;
}

ScrollBoxWidgets BuildScrollBox(ui::ScrollBox& box, QWidget* parent, ui::Connections& connections)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->verticalScrollBar()->setSingleStep(box.Step());
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral("background: %1;").arg(palette::Css(palette::kScrollBar)));
    area->setPalette(QPalette(palette::kBackground));
    area->setAutoFillBackground(true);
    auto* inner = new QWidget();
    inner->setPalette(QPalette(palette::kBackground));
    inner->setAutoFillBackground(true);
    // The area takes ownership of inner, which was therefore made without a parent.
    area->setWidget(inner);
    connections.push_back(box.Changed.Connect([area, &box] { SyncGeometry(area, box); }));
    // The scrolled area is as large as what it holds.
    const auto fit = [inner, &box] {
        // Starting at 0 keeps the size from going negative and gives 0 by 0 without children.
        // Children at left 10, width 200 and left 150, width 100 give a right edge of 250. Hidden
        // children count too.
        int right = 0;
        int bottom = 0;
        for (const ui::Control* child : box.Children()) {
            right = std::max(right, child->Left() + child->Width());
            bottom = std::max(bottom, child->Top() + child->Height());
        }
        inner->resize(right, bottom);
    };
    // Subscribes to the children present now, so the box must have its children before this call.
    for (ui::Control* child : box.Children()) {
        connections.push_back(child->Changed.Connect(fit));
    }
    area->setObjectName(QString::fromStdString(box.Name()));
    connections.push_back(box.RepaintRequested.Connect([area] { area->repaint(); }));
    // Runs the SyncGeometry subscription above, which gives the area its first place, size and
    // visibility.
    box.Changed.Emit();
    return { area, inner, fit };
}

QWidget* BuildBlank(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    // Needed for the same reason as in BuildPanel: otherwise the parent would show through.
    widget->setAutoFillBackground(true);
    widget->setPalette(QPalette(palette::kBackground));
    return widget;
}

} // namespace qtview
