/*
 * Shows the download queue as five list boxes side by side, one row per entry, and passes clicks,
 * keys and menu choices on to the queue. Changes come back the other way: as the queue's view, the
 * window updates its columns in RowsAdded, RowRemoved, RowsCleared, StatusChanged and MarkChanged.
 * Rows are matched by index alone, so each column must hold the same rows in the queue's order.
 * The constructor connects the controls and registers the view; FormCreate then sets the captions,
 * loads the saved list and starts downloads.
 */
#include "downloads/Process.h"

#include "base/LanguageLines.h"
#include "platform/Dialogs.h"
#include "platform/KeyState.h"
#include "platform/Shell.h"
#include "ui/TextMetrics.h"

#include <string>
#include <utility>

namespace downloads {

TForm6::TForm6(DownloadsWindowServices services, Queue& queue)
    : ui::Form("TForm6", "Downloads", 640, 480, services.metrics)
    , queue_(queue)
    , dialogs_(services.dialogs)
    , shell_(services.shell)
    , keys_(services.keys)
    , language_(services.language)
{
    SetFrame(true, false);
    SetMinSize(640, 480);
    SetVisible(false);
    for (ui::Label* heading : { &Namelabel, &Statuslabel, &Convertlabel }) {
        heading->SetBold(true);
    }
    for (ui::ListBox* column : { &Statuslist, &CheckMP3, &CheckAVI, &CheckMP4 }) {
        column->SetSelectionLook(ui::ListBox::Selection::BlackBackground);
    }

    AddMenu(ParallelDownloads);
    AddMenu(MyFiles);
    const std::vector<ui::MenuItem*> limits = LimitItems();
    for (std::size_t n = 0; n < limits.size(); ++n) {
        ParallelDownloads.Add(*limits[n]);
        // n is captured by value, so each item keeps its own position, which
        // ChooseParallelDownloads uses as the limit.
        limits[n]->OnClick = [this, n] { ChooseParallelDownloads(static_cast<int>(n)); };
    }
    N1.SetChecked(true);
    MyFiles.OnClick = [this] { MyFilesClick(); };

    Namemenu.Add(StartStop);
    Namemenu.Add(Remove);
    StartStop.OnClick = [this] { StartStopClick(); };
    Remove.OnClick = [this] { RemoveClick(); };
    Namelist.SetPopup(&Namemenu);
    Statuslist.SetPopup(&Namemenu);
    // One row for each of the three mark columns, so that they are wired alike. The table ends
    // with the constructor, so the handlers below copy the member function pointers out of it
    // instead of referring to mark.
    const struct {
        ui::PopupMenu& menu;
        ui::ListBox& column;
        ui::MenuItem& all;
        ui::MenuItem& none;
        void (TForm6::*click)();
        void (TForm6::*selectAll)();
        void (TForm6::*selectNone)();
    } marks[] = {
        { MP3Menu, CheckMP3, SAMP3, UAMP3, &TForm6::CheckMP3Click, &TForm6::SAMP3Click,
            &TForm6::UAMP3Click },
        { AVImenu, CheckAVI, SAAVI, UAAVI, &TForm6::CheckAVIClick, &TForm6::SAAVIClick,
            &TForm6::UAAVIClick },
        { MP4Menu, CheckMP4, SAMP4, UAMP4, &TForm6::CheckMP4Click, &TForm6::SAMP4Click,
            &TForm6::UAMP4Click },
    };
    for (const auto& mark : marks) {
        mark.menu.Add(mark.all);
        mark.menu.Add(mark.none);
        mark.column.SetPopup(&mark.menu);
        mark.column.OnClick = [this, click = mark.click] { (this->*click)(); };
        mark.all.OnClick = [this, all = mark.selectAll] { (this->*all)(); };
        mark.none.OnClick = [this, none = mark.selectNone] { (this->*none)(); };
    }
    Namelist.OnDblClick = [this] { NamelistDblClick(); };
    Namelist.OnKeyDown = [this] { NamelistKeyDown(); };
    OnCloseQuery = [this] { return FormCloseQuery(); };

    queue_.SetView(this);
    // The queue may already hold entries that were added before this view was set; they are filled
    // in here.
    RowsAdded(0, queue_.Count());
}

TForm6::~TForm6()
{
    // Another view may have been set in the meantime, and that one must stay.
    if (queue_.View() == this) {
        queue_.SetView(nullptr);
    }
}

// Adds each column's new texts in one call. AddItems puts them at the end, so the new rows have to
// be the queue's last ones: with 5 rows shown, first must be 5.
void TForm6::RowsAdded(int first, int count)
{
    if (count <= 0) {
        return;
    }
    const auto rows = queue_.Rows().begin() + first;
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (auto row = rows; row != rows + count; ++row) {
        names.push_back(row->name);
    }
    Namelist.AddItems(std::move(names));
    std::vector<std::string> statuses;
    statuses.reserve(static_cast<std::size_t>(count));
    for (auto row = rows; row != rows + count; ++row) {
        statuses.push_back(row->status);
    }
    Statuslist.AddItems(std::move(statuses));
    for (const Mark mark : kMarks) {
        std::vector<std::string> texts;
        texts.reserve(static_cast<std::size_t>(count));
        for (auto row = rows; row != rows + count; ++row) {
            texts.emplace_back(MarkText(mark, row->Marked(mark)));
        }
        Column(mark).AddItems(std::move(texts));
    }
    FitColumns();
}

void TForm6::RowRemoved(int row)
{
    // The row goes from every column, or the later rows would show another entry's status and
    // marks.
    for (ui::ListBox* column : Columns()) {
        column->Delete(row);
    }
    FitColumns();
}

void TForm6::RowsCleared()
{
    for (ui::ListBox* column : Columns()) {
        column->Clear();
    }
    FitColumns();
}

void TForm6::StatusChanged(int row)
{
    Statuslist.SetItem(row, queue_.Status(row));
}

void TForm6::MarkChanged(int row, Mark mark)
{
    Column(mark).SetItem(row, std::string(MarkText(mark, queue_.Marked(row, mark))));
}

ui::ListBox& TForm6::Column(Mark mark)
{
    switch (mark) {
    case Mark::AVI:
        return CheckAVI;
    case Mark::MP4:
        return CheckMP4;
    case Mark::MP3:
        break;
    }
    return CheckMP3;
}

// Makes each list as tall as all its rows, so they move together in the scroll box and no column
// scrolls alone. At an item height of 16, 10 rows give 160. It has to run after each change in the
// number of rows.
void TForm6::FitColumns()
{
    Namelist.SetHeight(Namelist.Count() * Namelist.ItemHeight());
    for (ui::ListBox* column : { &Statuslist, &CheckMP3, &CheckAVI, &CheckMP4 }) {
        column->SetHeight(Namelist.Height());
    }
}

void TForm6::FormCreate()
{
    SetCaption(language_.Text(201, "Downloads"));
    ParallelDownloads.SetCaption(language_.Text(202, "Parallele Downloads"));
    MyFiles.SetCaption(language_.Text(203, "My Files"));
    Namelabel.SetCaption(language_.Text(204, "Name"));
    Statuslabel.SetCaption(language_.Text(205, "Status"));
    Convertlabel.SetCaption(language_.Text(206, "Umwandeln in..."));
    for (ui::MenuItem* all : { &SAMP3, &SAAVI, &SAMP4 }) {
        all->SetCaption(language_.Text(207, "Select All"));
    }
    for (ui::MenuItem* none : { &UAMP3, &UAAVI, &UAMP4 }) {
        none->SetCaption(language_.Text(208, "Select None"));
    }
    StartStop.SetCaption(language_.Text(209, "Start / Stop Download"));
    Remove.SetCaption(language_.Text(210, "Remove Entry"));
    // Centres the headings, which depends on the widths they have with the captions just set.
    FormResize();

    // Loading comes first, so that the saved entries are there when downloads are started.
    queue_.LoadDownloadlist();
    queue_.StartParallelDownloads();
}

bool TForm6::FormCloseQuery()
{
    // The queue and its workers go on; the window only hides.
    Hide();
    // False refuses the close, so the window object stays and remains the queue's view.
    return false;
}

void TForm6::FormResize()
{
    Scrollbox.SetBounds(Scrollbox.Left(), Scrollbox.Top(), Width(), Height() - Scrollbox.Top());
    // Leaves room for the vertical scroll bar and divides the rest into sevenths: four for the
    // name, one for the status, and two shared by the three mark columns. With w = 623, u is 89,
    // the name gets 356, the status 89 and each mark column 178 / 3 = 59. The pixels lost in
    // rounding stay free at the right.
    const int w = Scrollbox.Width() - Metrics().ScrollBarWidth();
    const int u = w / 7;
    Namelist.SetWidth(4 * u);
    Namelabel.SetLeft((Namelist.Width() - Namelabel.Width()) / 2);
    Statuslist.SetBounds(Namelist.Width(), Statuslist.Top(), u, Statuslist.Height());
    Statuslabel.SetLeft((Statuslist.Width() - Statuslabel.Width()) / 2 + Namelist.Width());
    CheckMP3.SetBounds(
        Namelist.Width() + Statuslist.Width(), CheckMP3.Top(), (2 * u) / 3, CheckMP3.Height());
    CheckAVI.SetBounds(
        CheckMP3.Left() + CheckMP3.Width(), CheckAVI.Top(), (2 * u) / 3, CheckAVI.Height());
    CheckMP4.SetBounds(
        CheckAVI.Left() + CheckAVI.Width(), CheckMP4.Top(), (2 * u) / 3, CheckMP4.Height());
    // Centres the heading over the space from the first mark column to the scroll box's right
    // edge. With a box width of 640, a column start of 445 and a label width of 95, it lands at 50
    // + 445 = 495.
    Convertlabel.SetLeft(
        (Scrollbox.Width() - CheckMP3.Left() - Convertlabel.Width()) / 2 + CheckMP3.Left());
}

void TForm6::MyFilesClick()
{
    const platform::Result opened = shell_.OpenDocument(queue_.MyFilesPath);
    if (!opened) {
        dialogs_.ShowMessage(language_.Text(217) + queue_.MyFilesPath + ": " + opened.error());
    }
}

void TForm6::NamelistDblClick()
{
    queue_.StartOrStop(Namelist.ItemIndex());
}

void TForm6::RemoveClick()
{
    queue_.RemoveEntry(Namelist.ItemIndex());
}

void TForm6::NamelistKeyDown()
{
    // The handler gets no key, so the keyboard state is asked whether Delete is down.
    if (keys_.IsKeyDown(platform::Key::Delete)) {
        RemoveClick();
    }
}

void TForm6::ChooseParallelDownloads(int n)
{
    const std::vector<ui::MenuItem*> limits = LimitItems();
    for (std::size_t i = 0; i < limits.size(); ++i) {
        // Checks the chosen item and unchecks the others, so exactly one limit is marked.
        limits[i]->SetChecked(static_cast<int>(i) == n);
    }
    // Set before the start call, so that a raised limit can take effect at once.
    queue_.ParallelLimit = n;
    queue_.StartParallelDownloads();
}

void TForm6::ToggleMark(Mark mark)
{
    // The click handler has no row argument, so the column's selection is used; it is negative
    // when no row is selected. The cell's text is not touched here, as it is set in MarkChanged.
    const int row = Column(mark).ItemIndex();
    if (row < 0) {
        return;
    }
    queue_.ToggleMark(row, mark);
}

} // namespace downloads
