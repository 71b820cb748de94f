/*
 * Builds one text by appending lines in a fixed order, reading captions, timers and rows straight
 * from the windows and taking the player's and toolkit's facts from ViewFacts. Some lines repeat
 * per row and others drop out when their source is absent, so a reader has to find a line by its
 * name, not by its position. Pictures go in as a size and a hash through Fingerprint. The forms
 * belong to the UI thread, so the report is made there.
 */
#include "app/StateReport.h"

#include "app/mainwindow/Hauptform.h"
#include "directory/StationSearch.h"
#include "downloads/Process.h"
#include "ui/TreeView.h"

#include <cstdint>

namespace app {
namespace {

// FNV-1a over the picture: tells two pictures apart without writing them out.
std::string Fingerprint(const platform::Picture24& picture)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::uint8_t byte : picture.pixels) {
        // XOR first, then multiply, as FNV-1a requires; the unsigned product wraps at 64 bits by
        // design. A picture without pixels keeps the start value.
        hash = (hash ^ byte) * 1099511628211ULL;
    }
    // The hash covers the pixel bytes alone, so the size in front tells apart pictures with equal
    // bytes but another shape.
    return std::to_string(picture.width) + "x" + std::to_string(picture.height) + " "
        + std::to_string(hash);
}

} // namespace

std::string StateReportText(const TForm1& form, const downloads::TForm6& queue,
    const ViewFacts& view, const directory::StationSearch* stations)
{
    std::string text = "SLcaption: " + form.SLcaption.Caption() + "\n";
    text += "Streamcaption: " + form.Streamcaption.Caption() + "\n";
    text += "Title: " + form.Caption() + "\n";
    text += "SaveSongs: " + std::string(form.SavingSongs() ? "on" : "off") + "\n";
    text += "CurrentUrl: " + form.CurrentUrl + "\n";
    text += "CurrentType: " + std::to_string(form.CurrentType) + "\n";
    // The interval is written even while the timer is off: after the auto-advance finds nothing to
    // start, this reads "off 10000".
    text += "StreamTimer: " + std::string(form.StreamTimer.Enabled() ? "on " : "off ")
        + std::to_string(form.StreamTimer.IntervalMs()) + "\n";
    text += "Location: " + view.location + "\n";
    text += "Media: " + view.media + "\n";
    // For the start-up benchmark.
    text += "Painted: " + view.painted + "\n";
    text += "VideoDesktop: " + std::string(form.VideoDesktopOn() ? "on" : "off") + "\n";
    text += "PreviousCapture: " + Fingerprint(form.PreviousCapture) + "\n";
    // No line break is added here; the text of DescribeTree has to bring its own.
    text += ui::DescribeTree(form.List);
    text += "Downloads: " + std::string(queue.Visible() ? "shown" : "hidden") + "\n";
    // Namelist sets the count, so Statuslist must hold a status at the same index for each name.
    for (int row = 0; row < queue.Namelist.Count(); ++row) {
        text += "Download: " + queue.Namelist.Item(row) + "|" + queue.Statuslist.Item(row) + "\n";
    }
    if (stations != nullptr) {
        // Hidden wins over what the search shows, yet the rows below are listed in either case.
        text += "Stations: "
            + std::string(!stations->Visible()                                     ? "hidden"
                    : stations->Shows() == directory::StationSearch::Showing::Kept ? "kept"
                                                                                   : "results")
            + "|" + stations->Statuslabel.Caption() + "\n";
        for (const directory::KeptStation& station : stations->ShownStations()) {
            text += "Station: " + station.name + "|" + station.address + "\n";
        }
    }
    text += "Update: " + std::string(form.UpdateImage.Visible() ? "screen " : "idle ")
        + form.UpdateStatusLabel.Caption() + "\n";
    text += "Focus: " + view.focus + "\n";
    // Tests for presence, not for text: a message box with an empty text still gets its line.
    if (view.message) {
        text += "Message: " + *view.message + "\n";
    }
    // Which copy was read, the data folder's or the shipped one.
    text += "CatalogueFile: " + form.CatalogueFile + "\n";
    text += "LanguageFile: " + form.Language.FileName() + "\n";
    return text;
}

} // namespace app
