#pragma once

#include "downloads/Queue.h"
#include "ui/Controls.h"
#include "ui/ListBox.h"
#include "ui/Menu.h"

#include <string>
#include <vector>

namespace app {
class LanguageLines;
}

namespace platform {
class Dialogs;
class KeyState;
class Shell;
} // namespace platform

namespace downloads {

// What the downloads window uses besides its queue.
struct DownloadsWindowServices {
    ui::TextMetrics& metrics;
    platform::Dialogs& dialogs;
    platform::Shell& shell;
    platform::KeyState& keys;
    const app::LanguageLines& language;
};

// The downloads window: a view of the queue as a table of five columns, the number of parallel
// downloads, starting, stopping and removing entries by hand, and each entry's conversions.
// The columns show the queue's rows and follow its every change; the user's actions change the
// queue. It is made hidden at program start and lives until the program ends; closing hides it.
//
// Thread ownership: the window and its queue belong to the UI thread (see Queue).
class TForm6 : public ui::Form, private QueueView {
public:
    // The queue outlives the window.
    TForm6(DownloadsWindowServices services, Queue& queue);
    ~TForm6() override;
    TForm6(const TForm6&) = delete;
    TForm6& operator=(const TForm6&) = delete;
    // UI thread.
    const app::LanguageLines& Language() const { return language_; }
    // The queue the window shows.
    Queue& Model() { return queue_; }
    const Queue& Model() const { return queue_; }

    ui::Label Namelabel { this, "Namelabel", 0, 0, "Name" };
    ui::Label Statuslabel { this, "Statuslabel", 0, 0, "Status" };
    ui::Label Convertlabel { this, "Convertlabel", 0, 0, "Umwandeln in..." };
    // Holds the five columns side by side; it scrolls them together.
    ui::ScrollBox Scrollbox { this, "Scrollbox", 0, 16, 624, 408 };
    ui::ListBox Namelist { &Scrollbox, "Namelist", 0, 0, 295, 0 };
    ui::ListBox Statuslist { &Scrollbox, "Statuslist", 295, 0, 100, 0 };
    ui::ListBox CheckMP3 { &Scrollbox, "CheckMP3", 395, 0, 45, 0 };
    ui::ListBox CheckAVI { &Scrollbox, "CheckAVI", 440, 0, 45, 0 };
    ui::ListBox CheckMP4 { &Scrollbox, "CheckMP4", 485, 0, 45, 0 };

    ui::MenuItem ParallelDownloads { "ParallelDownloads", "Parallele Downloads" };
    ui::MenuItem N0 { "N0", "0" };
    ui::MenuItem N1 { "N1", "1" };
    ui::MenuItem N2 { "N2", "2" };
    ui::MenuItem N3 { "N3", "3" };
    ui::MenuItem N4 { "N4", "4" };
    ui::MenuItem N5 { "N5", "5" };
    ui::MenuItem MyFiles { "MyFiles", "My Files" };
    ui::PopupMenu Namemenu { "Namemenu" };
    ui::MenuItem StartStop { "StartStop", "Start / Stop Download" };
    ui::MenuItem Remove { "Remove", "Remove Entry" };
    ui::PopupMenu MP3Menu { "MP3Menu" };
    ui::MenuItem SAMP3 { "SAMP3", "Select All" };
    ui::MenuItem UAMP3 { "UAMP3", "Select None" };
    ui::PopupMenu AVImenu { "AVImenu" };
    ui::MenuItem SAAVI { "SAAVI", "Select All" };
    ui::MenuItem UAAVI { "UAAVI", "Select None" };
    ui::PopupMenu MP4Menu { "MP4Menu" };
    ui::MenuItem SAMP4 { "SAMP4", "Select All" };
    ui::MenuItem UAMP4 { "UAMP4", "Select None" };

    // Every column exactly as tall as its rows, so only the scroll box scrolls.
    void FitColumns();
    // At program start, with the window hidden: the texts, then the queue as it was left (the
    // list file, then the scheduling pass).
    void FormCreate();

    // Event handlers; UI thread.
    bool FormCloseQuery();
    void FormResize() override;
    void MyFilesClick();
    void NamelistDblClick();
    void StartStopClick() { NamelistDblClick(); }
    void RemoveClick();
    void NamelistKeyDown();
    // N0Click .. N5Click: the limit becomes n and the scheduling pass runs.
    void ChooseParallelDownloads(int n);
    void CheckMP3Click() { ToggleMark(Mark::MP3); }
    void CheckAVIClick() { ToggleMark(Mark::AVI); }
    void CheckMP4Click() { ToggleMark(Mark::MP4); }
    void SAMP3Click() { queue_.MarkAll(Mark::MP3, true); }
    void UAMP3Click() { queue_.MarkAll(Mark::MP3, false); }
    void SAAVIClick() { queue_.MarkAll(Mark::AVI, true); }
    void UAAVIClick() { queue_.MarkAll(Mark::AVI, false); }
    void SAMP4Click() { queue_.MarkAll(Mark::MP4, true); }
    void UAMP4Click() { queue_.MarkAll(Mark::MP4, false); }

private:
    // QueueView: the columns follow the queue.
    void RowsAdded(int first, int count) override;
    void RowRemoved(int row) override;
    void RowsCleared() override;
    void StatusChanged(int row) override;
    void MarkChanged(int row, Mark mark) override;

    ui::ListBox& Column(Mark mark);
    std::vector<ui::ListBox*> Columns()
    {
        return { &Namelist, &Statuslist, &CheckMP3, &CheckAVI, &CheckMP4 };
    }
    // A click on a mark's column: the selected row's mark turns over.
    void ToggleMark(Mark mark);
    std::vector<ui::MenuItem*> LimitItems() { return { &N0, &N1, &N2, &N3, &N4, &N5 }; }

    Queue& queue_;
    platform::Dialogs& dialogs_;
    platform::Shell& shell_;
    platform::KeyState& keys_;
    const app::LanguageLines& language_;
};

} // namespace downloads
