// The Qt label binder: a label cut to a fixed width shows an ellipsis, one that sizes itself
// shows its whole caption.
#include "qtview/FormView.h"
#include "qtview/Pictures.h"
#include "qtview/QtTextMetrics.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(LabelView, CutLabelEndsInAnEllipsisAndGetsItsTextBackWhenItSizesItself)
{
    qtview::QtTextMetrics metrics;
    ui::Form form { "F", "F", 300, 100, metrics };
    ui::Label label { &form, "Menu", 0, 0, "Zintaro" };
    const qtview::Pictures pictures;
    qtview::FormView view(form, pictures);
    auto* shown = view.Window()->findChild<QLabel*>(QStringLiteral("Menu"));
    ASSERT_NE(shown, nullptr);

    label.SetCaption("Sehr lange Einstellungen");
    label.SetAutoSize(false);
    label.SetWidth(40);
    EXPECT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().toStdString();
    EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), 40);

    label.SetAutoSize(true);
    EXPECT_EQ(shown->text(), QStringLiteral("Sehr lange Einstellungen"));
}

} // namespace
