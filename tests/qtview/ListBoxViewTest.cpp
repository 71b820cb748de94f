// The list-box binder: the Qt list shows the model's rows, in UTF-8, and follows every change.
#include "fakes/FakeSeams.h"
#include "qtview/FormView.h"
#include "qtview/Pictures.h"
#include "ui/ListBox.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Rows(const QListWidget& list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list.count(); ++i) {
        rows.push_back(list.item(i)->text().toStdString());
    }
    return rows;
}

TEST(ListBoxView, TheListFollowsTheRows)
{
    fakes::FixedTextMetrics metrics;
    ui::Form form { "F", "F", 300, 200, metrics };
    ui::Panel box { &form, "Box", 0, 16, 300, 180 };
    ui::ListBox column { &box, "Column", 10, 0, 120, 0 };
    column.Add("Grüße");
    qtview::Pictures pictures;
    qtview::FormView view { form, pictures };
    auto* list = view.Window()->findChild<QListWidget*>("Column");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Rows(*list), (std::vector<std::string> { "Grüße" }));

    column.Add(" In Queue...");
    column.Add("C");
    column.SetItem(0, "A");
    column.SetItemIndex(2);
    column.Delete(1);
    column.SetHeight(column.Count() * column.ItemHeight());
    EXPECT_EQ(Rows(*list), (std::vector<std::string> { "A", "C" }));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->geometry(), QRect(10, 0, 120, 28));
}

} // namespace
