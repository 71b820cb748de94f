#pragma once

#include "downloads/DownloadContext.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace downloads {

// The stem an entry's files go under, and the claim on it when it is not the entry's own.
struct OutputStem {
    std::string stem;
    std::optional<StemClaims::Claim> claim;
};

// The entry's own stem (whose claim the caller holds), or else the first of "stem (2)",
// "stem (3)", ... that no other worker holds: the first under which MyFiles has none of the
// files a download and its conversions may write. So neither the transfer nor a converter
// ever meets an older file of the same name, and removing the entry's files touches no other.
OutputStem ChooseOutputStem(platform::Files& files, StemClaims& stems,
    const std::string& myFilesPath, const std::string& stem);

// Turns an entry's video page address into a file to fetch, through the maker's resolver, and
// hands the entry on to its transfer; a refusal takes the entry off the queue. Runs on a
// worker thread; every step on the queue is one hand-over to the UI thread.
class VideoSource {
public:
    VideoSource(DownloadContext& context, Queue::Run run);

    void SetAddress(std::string address) { Address = std::move(address); }
    void SetName(std::string name) { Name = std::move(name); }
    // Row := the entry's row, or -1 (gone, started again since, or the hand-over refused).
    void FindRow();
    void Execute(std::stop_token stop);

    std::string Address; // the address line: a two-character marker, then the page address
    std::string Name;
    int Row = -1;

private:
    // Runs fn on the UI thread after FindRow there; false when the hand-over was refused.
    bool OnUi(const std::function<void()>& fn);
    void Unreachable();

    DownloadContext& context_;
    const Queue::Run run_;
};

} // namespace downloads
