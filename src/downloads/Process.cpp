#include "downloads/Process.h"

#include "app/ProgramFolder.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

#include <algorithm>
#include <utility>

namespace downloads {

namespace {

constexpr std::string_view kProgressPrefix = " Download: ";

bool IsNameLine(const std::string& line)
{
    return !line.empty() && line.front() == '0';
}

// Whole name/address pairs, in order; see LoadDownloadlist.
app::Lines WholePairs(const app::Lines& lines)
{
    app::Lines pairs;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (IsNameLine(lines[i]) && !IsNameLine(lines[i + 1])) {
            pairs.push_back(lines[i]);
            pairs.push_back(lines[i + 1]);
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

bool IsIdle(std::string_view status)
{
    return status == kInQueue || status == kUnreachable || status == kFailed;
}

Transition NextState(std::string_view status, QueueEvent event, std::string_view progress)
{
    const bool inQueue = status == kInQueue;
    switch (event) {
    case QueueEvent::ChosenByScheduler:
        if (inQueue) {
            return { QueueAction::SetStatus, std::string(kConnecting) };
        }
        return {};
    case QueueEvent::StartStopByUser:
        return { QueueAction::SetStatus, std::string(IsIdle(status) ? kConnecting : kInQueue) };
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
            std::string(event == QueueEvent::ResolverUnreachable ? kUnreachable : kFailed) };
    case QueueEvent::DataReport:
        if (inQueue) {
            return { QueueAction::StopTransfer, {} };
        }
        if (status != progress) {
            return { QueueAction::SetStatus, std::string(progress) };
        }
        return {};
    case QueueEvent::EndOfData:
        // Whatever the row showed: a stop after the last data report still ends here.
        return { QueueAction::SetStatus, std::string(kConverting) };
    case QueueEvent::ConversionsEnded:
    case QueueEvent::RemovedByUser:
        return { QueueAction::Remove, {} };
    }
    return {};
}

TForm6::TForm6(ui::TextMetrics& metrics, platform::Files& files, platform::Dialogs& dialogs,
    std::string programFolder)
    : ui::Form("TForm6", "Downloads", 520, 300, metrics)
    , MyFilesPath(app::InProgramFolder(programFolder, "MyFiles") + app::kPathDelim)
    , files_(files)
    , dialogs_(dialogs)
    , listPath_(app::InProgramFolder(programFolder, kDownloadListName))
{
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
            dialogs_.ShowMessage("The download list " + listPath_ + " could not be read: "
                + read.error + ". It is left as it is, and changes to the queue are not saved "
                + "until the program starts again.");
        }
    }
    for (std::size_t i = 0; i < DownloadLines.size(); i += 2) {
        AddRow(DownloadLines[i].substr(1));
    }
    FitColumns();
}

void TForm6::SaveDownloadList()
{
    if (!listLoaded_) {
        return;
    }
    const std::string error = files_.WriteAtomically(listPath_, app::JoinLines(DownloadLines));
    if (!error.empty()) {
        dialogs_.ShowMessage("The download list " + listPath_
            + " could not be saved; it keeps its earlier entries: " + error);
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
    Transition next = NextState(Statuslist.Item(row), event, progress);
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
        if (!IsIdle(Statuslist.Item(row))) {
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

void TForm6::StartStop(int row)
{
    if (row < 0 || row >= Namelist.Count()) {
        return;
    }
    if (IsIdle(Statuslist.Item(row))) {
        StartEntry(row);
    } else {
        Statuslist.SetItem(row, std::string(kInQueue));
    }
}

void TForm6::FormCreate()
{
    LoadDownloadlist();
    StartParallelDownloads();
}

} // namespace downloads
