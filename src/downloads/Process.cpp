#include "downloads/Process.h"

#include "base/FileStem.h"
#include "base/LanguageLines.h"
#include "base/ProgramFolder.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/KeyState.h"
#include "platform/Shell.h"
#include "platform/UrlDownload.h"
#include "ui/TextMetrics.h"

#include <algorithm>
#include <set>
#include <utility>

namespace downloads {

namespace {

constexpr std::string_view kProgressPrefix = " Download: ";

bool IsNameLine(const std::string& line)
{
    return !line.empty() && line.front() == '0';
}

// Whole name/address pairs, in order, the first of each name; see LoadDownloadlist.
app::Lines WholePairs(const app::Lines& lines)
{
    app::Lines pairs;
    std::set<std::string_view> names;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (IsNameLine(lines[i]) && !IsNameLine(lines[i + 1])) {
            // The name is the entry's key: a second row of it would never be found, and its
            // worker would act on the first.
            if (names.insert(lines[i]).second) {
                pairs.push_back(lines[i]);
                pairs.push_back(lines[i + 1]);
            }
            ++i;
        }
    }
    return pairs;
}

} // namespace

std::string ProgressText(int percent)
{
    return std::string(kProgressPrefix) + std::to_string(percent) + "%";
}

bool IsIdle(std::string_view status, std::string_view failedPrefix)
{
    return status == kInQueue || status == kUnreachable || status.starts_with(kFailedPrefix)
        || (!failedPrefix.empty() && status.starts_with(failedPrefix));
}

Transition NextState(
    std::string_view status, QueueEvent event, std::string_view text, std::string_view failedPrefix)
{
    const bool inQueue = status == kInQueue;
    switch (event) {
    case QueueEvent::ChosenByScheduler:
        if (inQueue) {
            return { QueueAction::SetStatus, std::string(kConnecting) };
        }
        return {};
    case QueueEvent::StartStopByUser:
        return { QueueAction::SetStatus,
            std::string(IsIdle(status, failedPrefix) ? kConnecting : kInQueue) };
    case QueueEvent::ResolverRefused:
        // The resolver does not look at the status: a refused entry leaves the queue.
        return { QueueAction::Remove, {} };
    case QueueEvent::ResolverUnreachable:
    case QueueEvent::TransferFailed:
        // A stop by hand meanwhile stands.
        if (inQueue) {
            return {};
        }
        return { QueueAction::SetStatus,
            event == QueueEvent::ResolverUnreachable ? std::string(kUnreachable)
                                                     : std::string(text) };
    case QueueEvent::RetryWaiting:
        // A stop by hand meanwhile stands; the waiting worker sees it.
        if (inQueue || status == text) {
            return {};
        }
        return { QueueAction::SetStatus, std::string(text) };
    case QueueEvent::DataReport:
        if (inQueue) {
            return { QueueAction::StopTransfer, {} };
        }
        if (status != text) {
            return { QueueAction::SetStatus, std::string(text) };
        }
        return {};
    case QueueEvent::EndOfData:
        // Whatever the row showed: a stop after the last data report still ends here.
        return { QueueAction::SetStatus, std::string(kConverting) };
    case QueueEvent::ConversionFailed:
        // A stop by hand meanwhile stands.
        if (inQueue) {
            return {};
        }
        return { QueueAction::SetStatus, std::string(text) };
    case QueueEvent::ConversionsEnded:
    case QueueEvent::RemovedByUser:
        return { QueueAction::Remove, {} };
    }
    return {};
}

TForm6::TForm6(DownloadsWindowServices services, std::string programFolder)
    : ui::Form("TForm6", "Downloads", 640, 480, services.metrics)
    , MyFilesPath(app::InProgramFolder(programFolder, "MyFiles") + app::kPathDelim)
    , files_(services.files)
    , dialogs_(services.dialogs)
    , shell_(services.shell)
    , keys_(services.keys)
    , language_(services.language)
    , programFolder_(programFolder)
    , listPath_(app::InProgramFolder(programFolder, kDownloadListName))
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
}

void TForm6::LoadDownloadlist()
{
    // A kill during an earlier save can have left its temporary file beside the list.
    files_.RemoveWriteLeftovers(listPath_);
    DownloadLines.clear();
    if (files_.FileExists(listPath_)) {
        const platform::FileRead read = files_.ReadAll(listPath_);
        if (read.ok) {
            DownloadLines = WholePairs(app::ReadLines(read.data));
        } else {
            listLoaded_ = false;
            // The file is left as it is, and changes to the queue are not saved until the
            // next start.
            dialogs_.ShowMessage(language_.Text(215) + listPath_ + ": " + read.error);
        }
    }
    for (std::size_t i = 0; i < DownloadLines.size(); i += 2) {
        AddRow(DownloadLines[i].substr(1));
    }
    FitColumns();
    RemoveStrayPartFiles();
}

void TForm6::RemoveStrayPartFiles()
{
    // Named as the transfers name them: ".NAME.part", ".NAME.XXXXXX.part", and the updater's
    // signature beside its part file.
    const auto isPart = [](const std::string& name) {
        return name.starts_with('.') && (name.ends_with(".part") || name.ends_with(".part.sig"));
    };
    std::set<std::string, std::less<>> owned;
    for (int row = 0; row < Namelist.Count(); ++row) {
        const std::string stem = FileStem(Namelist.Item(row));
        for (const char* extension : { ".flv", ".mp4" }) {
            owned.insert(platform::PartFilePath(stem + extension));
        }
    }
    // Which part files the entries own is unknown while the list could not be read.
    if (listLoaded_) {
        for (const std::string& name : files_.FileNames(MyFilesPath)) {
            if (isPart(name) && owned.count(name) == 0) {
                files_.RemoveFile(MyFilesPath + name);
            }
        }
    }
    for (const std::string& name : files_.FileNames(programFolder_)) {
        if (isPart(name)) {
            files_.RemoveFile(app::InProgramFolder(programFolder_, name));
        }
    }
}

void TForm6::SaveDownloadList()
{
    if (!listLoaded_) {
        return;
    }
    const platform::Result written
        = files_.WriteAtomically(listPath_, app::JoinLines(DownloadLines));
    if (!written) {
        // The file keeps its earlier entries.
        dialogs_.ShowMessage(language_.Text(216) + listPath_ + ": " + written.error());
    }
}

void TForm6::FitColumns()
{
    Namelist.SetHeight(Namelist.Count() * Namelist.ItemHeight());
    for (ui::ListBox* column : { &Statuslist, &CheckMP3, &CheckAVI, &CheckMP4 }) {
        column->SetHeight(Namelist.Height());
    }
}

void TForm6::AddRow(const std::string& name)
{
    Namelist.Add(name);
    Statuslist.Add(std::string(kInQueue));
    CheckMP3.Add(std::string(kMarkMP3));
    CheckAVI.Add(std::string(kUnmarked));
    CheckMP4.Add(std::string(kUnmarked));
}

void TForm6::AddEntry(const std::string& name, const std::string& addressLine)
{
    DownloadLines.push_back("0" + name);
    DownloadLines.push_back(addressLine);
    AddRow(name);
    FitColumns();
}

void TForm6::AddEntries(std::vector<NewEntry> entries)
{
    if (entries.empty()) {
        return;
    }
    const std::size_t count = entries.size();
    std::vector<std::string> names;
    names.reserve(count);
    DownloadLines.reserve(DownloadLines.size() + 2 * count);
    for (NewEntry& entry : entries) {
        DownloadLines.push_back("0" + entry.name);
        DownloadLines.push_back(std::move(entry.addressLine));
        names.push_back(std::move(entry.name));
    }
    Namelist.AddItems(std::move(names));
    Statuslist.AddItems(std::vector<std::string>(count, std::string(kInQueue)));
    CheckMP3.AddItems(std::vector<std::string>(count, std::string(kMarkMP3)));
    CheckAVI.AddItems(std::vector<std::string>(count, std::string(kUnmarked)));
    CheckMP4.AddItems(std::vector<std::string>(count, std::string(kUnmarked)));
    FitColumns();
}

void TForm6::RemoveEntry(int row)
{
    if (row < 0 || row >= Namelist.Count()) {
        return;
    }
    if (const auto run = runs_.find(Namelist.Item(row)); run != runs_.end()) {
        runs_.erase(run);
    }
    for (ui::ListBox* column : { &Namelist, &Statuslist, &CheckMP3, &CheckAVI, &CheckMP4 }) {
        column->Delete(row);
    }
    const auto first = static_cast<std::size_t>(row) * 2;
    // The lines are whole pairs (LoadDownloadlist, AddEntry); the bound only guards a caller
    // that appended lines by hand.
    const std::size_t end = std::min(first + 2, DownloadLines.size());
    if (first < end) {
        DownloadLines.erase(DownloadLines.begin() + static_cast<std::ptrdiff_t>(first),
            DownloadLines.begin() + static_cast<std::ptrdiff_t>(end));
    }
    SaveDownloadList();
    FitColumns();
}

std::string TForm6::AddressOf(int row) const
{
    const auto line = static_cast<std::size_t>(row) * 2 + 1;
    if (row < 0 || line >= DownloadLines.size()) {
        return {};
    }
    return std::string(app::From(DownloadLines[line], 3));
}

Transition TForm6::ApplyEvent(std::string_view name, QueueEvent event, std::string_view progress)
{
    return Apply(FindRow(name), event, progress);
}

std::string TForm6::FailedPrefix() const
{
    return language_.Text(kFailedLine, std::string(kFailedPrefix));
}

std::string TForm6::FailedStatus(std::string_view reason) const
{
    return FailedPrefix() + std::string(reason);
}

std::string TForm6::RetryStatus(int retry, int retries, long long seconds) const
{
    std::string text = language_.Text(kRetryLine, " Retry %1/%2 in %3 s");
    const std::pair<std::string_view, std::string> fields[] = {
        { "%1", std::to_string(retry) },
        { "%2", std::to_string(retries) },
        { "%3", std::to_string(seconds) },
    };
    for (const auto& [field, value] : fields) {
        if (const auto at = text.find(field); at != std::string::npos) {
            text.replace(at, field.size(), value);
        }
    }
    return text;
}

bool TForm6::RowIsIdle(int row) const
{
    return IsIdle(Statuslist.Item(row), FailedPrefix());
}

int TForm6::RowOfRun(std::string_view name, Run run) const
{
    const auto current = runs_.find(name);
    if (current == runs_.end() || current->second != run) {
        return -1;
    }
    return FindRow(name);
}

Transition TForm6::ApplyRunEvent(
    std::string_view name, Run run, QueueEvent event, std::string_view progress)
{
    return Apply(RowOfRun(name, run), event, progress);
}

Transition TForm6::Apply(int row, QueueEvent event, std::string_view progress)
{
    if (row < 0) {
        if (event == QueueEvent::DataReport) {
            return { QueueAction::StopTransfer, {} };
        }
        return {};
    }
    const std::string failedPrefix = FailedPrefix();
    const std::string failed
        = event == QueueEvent::TransferFailed ? failedPrefix + std::string(progress) : "";
    Transition next = NextState(Statuslist.Item(row), event,
        event == QueueEvent::TransferFailed ? std::string_view(failed) : progress, failedPrefix);
    switch (next.action) {
    case QueueAction::SetStatus:
        Statuslist.SetItem(row, next.status);
        break;
    case QueueAction::Remove:
        RemoveEntry(row);
        break;
    case QueueAction::None:
    case QueueAction::StopTransfer:
        break;
    }
    return next;
}

void TForm6::StartParallelDownloads()
{
    if (ParallelLimit <= 0) {
        return;
    }
    int running = 0;
    for (int row = 0; row < Statuslist.Count(); ++row) {
        if (!RowIsIdle(row)) {
            ++running;
        }
    }
    int budget = ParallelLimit - running;
    for (int row = 0; row < Statuslist.Count() && budget > 0; ++row) {
        if (Statuslist.Item(row) == kInQueue) {
            StartEntry(row);
            --budget;
        }
    }
}

void TForm6::StartEntry(int row)
{
    if (row < 0 || row >= Namelist.Count()) {
        return;
    }
    const std::string name = Namelist.Item(row);
    const Run run = ++lastRun_;
    runs_.insert_or_assign(name, run);
    Statuslist.SetItem(row, std::string(kConnecting));
    if (StartResolver) {
        const auto line = static_cast<std::size_t>(row) * 2 + 1;
        StartResolver(name, line < DownloadLines.size() ? DownloadLines[line] : std::string(), run);
    }
}

void TForm6::StartOrStop(int row)
{
    if (row < 0 || row >= Namelist.Count()) {
        return;
    }
    if (RowIsIdle(row)) {
        StartEntry(row);
    } else {
        Statuslist.SetItem(row, std::string(kInQueue));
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
    FormResize();

    LoadDownloadlist();
    StartParallelDownloads();
}

bool TForm6::FormCloseQuery()
{
    // The queue and its workers go on; the window only hides.
    Hide();
    return false;
}

void TForm6::FormResize()
{
    Scrollbox.SetBounds(Scrollbox.Left(), Scrollbox.Top(), Width(), Height() - Scrollbox.Top());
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
    Convertlabel.SetLeft(
        (Scrollbox.Width() - CheckMP3.Left() - Convertlabel.Width()) / 2 + CheckMP3.Left());
}

void TForm6::MyFilesClick()
{
    const platform::Result opened = shell_.OpenDocument(MyFilesPath);
    if (!opened) {
        dialogs_.ShowMessage(language_.Text(217) + MyFilesPath + ": " + opened.error());
    }
}

void TForm6::NamelistDblClick()
{
    StartOrStop(Namelist.ItemIndex());
}

void TForm6::RemoveClick()
{
    RemoveEntry(Namelist.ItemIndex());
}

void TForm6::NamelistKeyDown()
{
    if (keys_.IsKeyDown(platform::Key::Delete)) {
        RemoveClick();
    }
}

void TForm6::ChooseParallelDownloads(int n)
{
    const std::vector<ui::MenuItem*> limits = LimitItems();
    for (std::size_t i = 0; i < limits.size(); ++i) {
        limits[i]->SetChecked(static_cast<int>(i) == n);
    }
    ParallelLimit = n;
    StartParallelDownloads();
}

void TForm6::ToggleMark(ui::ListBox& column, std::string_view mark)
{
    const int row = column.ItemIndex();
    if (row < 0) {
        return;
    }
    column.SetItem(row, std::string(column.Item(row) == mark ? kUnmarked : mark));
}

void TForm6::MarkAll(ui::ListBox& column, std::string_view text)
{
    for (int row = 0; row < column.Count(); ++row) {
        column.SetItem(row, std::string(text));
    }
}

} // namespace downloads
