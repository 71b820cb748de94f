// The keyboard and the screen reader on skinned controls: tab stops in drawing order, the
// keys of buttons and drop-downs, and the accessible buttons a reader sees.
#include "fakes/FakeSeams.h"
#include "qtview/FormView.h"
#include "qtview/Pictures.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A small window: buttons, a decoration, a label on a picture, a box kept out of the tab
// order, a list that has the focus first, and a label with a drop-down of three entries that
// close it when chosen.
struct SmallForm {
    // Members are built in the order they stand here, so the metrics must come before the form
    // that takes them, and the form before its controls. The order of the controls matters as
    // well: the tab test expects Play, Menu, Button and List in this sequence.
    fakes::FixedTextMetrics metrics;
    ui::Form form { "F", "F", 400, 200, metrics };
    ui::Image Deco { &form, "Deco", 0, 0, 400, 20 };
    ui::Image Play { &form, "Play", 10, 30, 25, 25 };
    ui::Label Menu { &form, "Menu", 50, 30, "Menu" };
    ui::Image Button { &form, "Button", 100, 30, 100, 20 };
    ui::Label Caption { &form, "Caption", 110, 33, "Activate" };
    ui::ComboBox Languages { &form, "Languages", 220, 30, 100, 22 };
    ui::Image Skipped { &form, "Skipped", 330, 30, 25, 25 };
    ui::ListBox List { &form, "List", 10, 100, 200, 80 };
    ui::Panel Drop { &form, "Drop", 50, 45, 150, 44 };
    ui::Label First { &Drop, "First", 2, 1, "First" };
    ui::Label Second { &Drop, "Second", 2, 15, "Second" };
    ui::Label Third { &Drop, "Third", 2, 29, "Third" };
    std::vector<std::string> clicks;

    SmallForm()
    {
        Play.SetHint("Play");
        Drop.SetVisible(false);
        Menu.SetDropDown(&Drop);
        // Caption lies within the picture (110,33 inside 100,30 to 200,50). This link ties the
        // two, and the tests expect one tab stop and one accessible button named "Activate" from
        // the pair.
        Button.SetCaptionLabel(&Caption);
        Languages.SetTabStop(false);
        Skipped.SetTabStop(false);
        List.Add("row");
        List.SetItemIndex(0);
        form.SetActiveControl(&List);
        // Gives a control a handler that logs its name and then runs the optional extra step, so
        // the log is written before a drop-down opens or closes. The handler keeps a reference to
        // the control and this pointer, so the struct must stay where it was built; the extra step
        // is copied because the parameter ends with the call.
        const auto click = [this](ui::Control& control, std::function<void()> also = {}) {
            control.OnClick = [this, &control, also] {
                clicks.push_back(control.Name());
                if (also) {
                    also();
                }
            };
        };
        click(Play);
        click(Menu, [this] { Drop.SetVisible(!Drop.Visible()); });
        click(Button);
        click(Caption);
        // Skipped can be clicked like Play, so its cleared tab stop is what keeps it out of the
        // tab order.
        click(Skipped);
        click(List);
        for (ui::Label* entry : { &First, &Second, &Third }) {
            click(*entry, [this] { Drop.SetVisible(false); });
        }
    }
};

// Shows the small form in a real window for each test. The view is built from the form and the
// pictures, so it is declared after them and destroyed before them.
class Keyboard : public ::testing::Test {
protected:
    Keyboard()
        : view_(small_.form, pictures_)
    {
        small_.form.Show();
        view_.Window()->activateWindow();
        // QApplication::focusWidget() gives null while no window of the program is active, and
        // both Focused and Press depend on it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view_.Window()));
    }

    // Looks a widget up by its object name, which is the name of its control; the result is null
    // if there is none.
    QWidget* Widget(const char* name) const
    {
        return view_.Window()->findChild<QWidget*>(QString::fromLatin1(name));
    }

    std::string Focused() const
    {
        const QWidget* w = QApplication::focusWidget();
        return w != nullptr ? w->objectName().toStdString() : "";
    }

    // Sends the key to whichever widget has the focus at that moment, so a series of presses
    // follows the focus as it moves. Some widget must have it.
    void Press(Qt::Key key) const { QTest::keyClick(QApplication::focusWidget(), key); }

    SmallForm small_;
    qtview::Pictures pictures_;
    qtview::FormView view_;
};

TEST_F(Keyboard, TabVisitsWhatCanBeClickedInDrawingOrder)
{
    EXPECT_EQ(Focused(), "List"); // the form's choice for the first showing
    Widget("Play")->setFocus(Qt::TabFocusReason);
    std::vector<std::string> visited { Focused() };
    // Three presses reach Menu, Button and List; the fourth wraps round to Play.
    for (int i = 0; i < 4; ++i) {
        Press(Qt::Key_Tab);
        visited.push_back(Focused());
    }
    // Not the decoration, the label on the picture, the box kept out, nor the closed drop-down.
    EXPECT_EQ(visited, (std::vector<std::string> { "Play", "Menu", "Button", "List", "Play" }));
    // Backwards from Play, the first stop, it wraps to List, the last.
    Press(Qt::Key_Backtab);
    EXPECT_EQ(Focused(), "List");
}

TEST_F(Keyboard, KeysClickAndWalkTheDropDown)
{
    struct Step {
        Qt::Key key;
        std::string focus;
        bool open;
    };
    Widget("Play")->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Space);
    Widget("Button")->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Return);
    Widget("List")->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Space);
    EXPECT_EQ(small_.clicks, (std::vector<std::string> { "Play", "Button", "List" }));

    // Each step starts where the one before left the focus and the drop-down. Down on the closed
    // Menu opens it and lands on First; Up from First wraps to Third; Escape closes it and returns
    // to Menu. After Space the list is open with the focus still on Menu, so the next Down enters
    // at First.
    Widget("Menu")->setFocus(Qt::TabFocusReason);
    const Step steps[] = {
        { Qt::Key_Down, "First", true }, { Qt::Key_Down, "Second", true },
        { Qt::Key_Up, "First", true }, { Qt::Key_Up, "Third", true }, // round the top
        { Qt::Key_Escape, "Menu", false },
        { Qt::Key_Space, "Menu", true }, // the label's own click opens it too
        { Qt::Key_Down, "First", true }, { Qt::Key_Down, "Second", true },
        { Qt::Key_Enter, "Menu", false }, // the chosen entry closes it
    };
    for (const Step& step : steps) {
        Press(step.key);
        EXPECT_EQ(Focused(), step.focus) << "after key " << step.key;
        EXPECT_EQ(small_.Drop.Visible(), step.open) << "after key " << step.key;
    }
    // The entry was clicked, not merely left: its handler logged the name before hiding the panel.
    EXPECT_EQ(small_.clicks.back(), "Second");
}

// The closed drop-down list hands its keys to its model, which chooses; Space opens the list.
TEST_F(Keyboard, TheDropDownListChoosesWithTheKeysOfItsModel)
{
    // The entries are added after the view was built, so the combo box has to pick them up from
    // the model's changes.
    for (const char* text : { "English", "Deutsch", "Dansk" }) {
        small_.Languages.Add(text);
    }
    int changes = 0;
    small_.Languages.OnChange = [&] { ++changes; };
    auto* combo = static_cast<QComboBox*>(Widget("Languages"));
    struct Step {
        Qt::Key key;
        int chosen;
    };
    // With nothing chosen yet, Down takes entry 0. From English at 0, D goes to the next entry
    // with that letter, Deutsch at 1, and not to Dansk at 2.
    const Step steps[] = { { Qt::Key_Down, 0 }, { Qt::Key_Down, 1 }, { Qt::Key_End, 2 },
        { Qt::Key_Up, 1 }, { Qt::Key_Home, 0 }, { Qt::Key_D, 1 } };
    for (const Step& step : steps) {
        // The key goes straight to the combo box, because Languages is no tab stop and need not
        // have the focus.
        QTest::keyClick(combo, step.key);
        EXPECT_EQ(small_.Languages.ItemIndex(), step.chosen) << "after key " << step.key;
        EXPECT_EQ(combo->currentIndex(), step.chosen) << "after key " << step.key;
    }
    // Every one of the six steps moves the index, so each must report one change, with no second
    // report when the view is brought into line.
    EXPECT_EQ(changes, 6);

    QTest::keyClick(combo, Qt::Key_Space);
    EXPECT_TRUE(combo->view()->isVisible());
    combo->hidePopup();
    // Opening and closing the list without a choice leaves Deutsch chosen.
    EXPECT_EQ(small_.Languages.ItemIndex(), 1);
}

// Grabs Play without and with the focus and compares the pictures. Play is 25 by 25, so the copy
// from 1,1 of 23 by 23 leaves out a border one pixel wide, where the outline may differ.
TEST_F(Keyboard, TheFocusOutlineDrawsInsideWithoutMovingAnything)
{
    QWidget* play = Widget("Play");
    // The focus is first put elsewhere, so that the first grab shows Play without its outline.
    Widget("Menu")->setFocus(Qt::TabFocusReason);
    const QRect before = play->geometry();
    const QImage unfocused = play->grab().toImage();
    play->setFocus(Qt::TabFocusReason);
    const QImage focused = play->grab().toImage();
    EXPECT_EQ(play->geometry(), before);
    EXPECT_NE(focused, unfocused);
    // Only the edge changes.
    EXPECT_EQ(focused.copy(1, 1, 23, 23), unfocused.copy(1, 1, 23, 23));
}

TEST_F(Keyboard, ScreenReaderSeesNamedButtonsThatPress)
{
    struct Case {
        const char* widget;
        QString name;
    };
    const Case cases[] = { { "Play", QStringLiteral("Play") }, { "Menu", QStringLiteral("Menu") },
        { "Button", QStringLiteral("Activate") } };
    // Button must be read out as "Activate", the text of its caption label, and not by its own
    // control name.
    for (const Case& c : cases) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(Widget(c.widget));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button) << c.widget;
        EXPECT_EQ(button->text(QAccessible::Name), c.name) << c.widget;
        ASSERT_NE(button->actionInterface(), nullptr);
        EXPECT_TRUE(button->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }
    // Deco has no click handler, so a reader must not be offered it as a button.
    EXPECT_NE(QAccessible::queryAccessibleInterface(Widget("Deco"))->role(), QAccessible::Button);

    // The label on the picture is no object of its own.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(view_.Client());
    std::vector<std::string> children;
    for (int i = 0; i < window->childCount(); ++i) {
        children.push_back(window->child(i)->object()->objectName().toStdString());
    }
    EXPECT_EQ(std::count(children.begin(), children.end(), "Caption"), 0);
    EXPECT_EQ(std::count(children.begin(), children.end(), "Button"), 1);

    QAccessible::queryAccessibleInterface(Widget("Button"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // Lets pending events run before the log is checked, so a click delivered through the event
    // queue counts too.
    QApplication::processEvents();
    // One press gives exactly one click, on the picture and not on its caption, though both have
    // handlers.
    EXPECT_EQ(small_.clicks, (std::vector<std::string> { "Button" }));
}

} // namespace
