// The list-box binder: the Qt list shows the model's rows, in UTF-8, and follows every change.
#include "fakes/FakeSeams.h"
#include "qtview/FormView.h"
#include "qtview/Pictures.h"
#include "ui/ListBox.h"

#include <QAbstractItemModel>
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

// What the Qt list did to follow the model, read from its item model.
struct ViewWork {
    int resets = 0; // the whole list thrown away
    int insertions = 0; // insertions of one or more rows
    int rowsInserted = 0;
    int rowsRemoved = 0;
};

void Watch(QAbstractItemModel& model, ViewWork& work)
{
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&work] { ++work.resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
        [&work](const QModelIndex&, int first, int last) {
            ++work.insertions;
            work.rowsInserted += last - first + 1;
        });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
        [&work](const QModelIndex&, int first, int last) { work.rowsRemoved += last - first + 1; });
}

// Rows come and go one at a time in the view; the list is never rebuilt for them, and the
// selection stays on its row.
TEST(ListBoxView, RowsAreAddedAndRemovedWithoutRebuildingTheList)
{
    fakes::FixedTextMetrics metrics;
    ui::Form form { "F", "F", 300, 200, metrics };
    ui::ListBox column { &form, "Column", 0, 0, 120, 0 };
    for (const char* text : { "a", "b", "c" }) {
        column.Add(text);
    }
    column.SetItemIndex(1);
    qtview::Pictures pictures;
    qtview::FormView view { form, pictures };
    auto* list = view.Window()->findChild<QListWidget*>("Column");
    ASSERT_NE(list, nullptr);
    ViewWork work;
    Watch(*list->model(), work);

    constexpr int kAdded = 200;
    for (int i = 0; i < kAdded; ++i) {
        column.Add("row " + std::to_string(i));
        column.SetHeight(column.Count() * column.ItemHeight());
    }
    EXPECT_EQ(work.resets, 0);
    EXPECT_EQ(work.rowsInserted, kAdded);
    EXPECT_EQ(list->currentRow(), 1);

    // Many rows at once come in one insertion, each as tall as the others.
    constexpr int kBatch = 3000;
    std::vector<std::string> batch;
    for (int i = 0; i < kBatch; ++i) {
        batch.push_back("batch " + std::to_string(i));
    }
    work = {};
    column.AddItems(batch);
    EXPECT_EQ(work.insertions, 1);
    EXPECT_EQ(work.rowsInserted, kBatch);
    EXPECT_EQ(list->count(), column.Count());
    EXPECT_EQ(list->item(list->count() - 1)->text(), "batch 2999");
    EXPECT_EQ(list->visualItemRect(list->item(list->count() - 1)).height(), column.ItemHeight());
    EXPECT_EQ(list->currentRow(), 1);
    work = {};

    column.Delete(0);
    EXPECT_EQ(list->currentRow(), 0) << "the selected row moved up";
    column.Delete(0);
    EXPECT_EQ(list->currentRow(), -1) << "the selected row went";
    EXPECT_EQ(column.ItemIndex(), -1) << "and the view chose no other";
    EXPECT_EQ(work.resets, 0);
    EXPECT_EQ(work.rowsRemoved, 2);
    EXPECT_EQ(Rows(*list), column.Items());

    column.SetItemIndex(5);
    column.Clear();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->currentRow(), -1);
    column.Add("again");
    EXPECT_EQ(Rows(*list), std::vector<std::string> { "again" });
}

} // namespace
