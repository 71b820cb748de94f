#include "catalogue/SongRecorder.h"

#include "base/FileStem.h"
#include "platform/FileWriter.h"
#include "platform/Files.h"

#include <utility>

namespace catalogue {
namespace {

// Names tried before a song is given up as unnameable: far more than a folder holds of one
// title.
constexpr int kMaxNumber = 1000;

std::string Numbered(const std::string& stem, int number)
{
    return number == 1 ? stem : stem + " (" + std::to_string(number) + ")";
}

} // namespace

SongRecorder::SongRecorder(
    platform::Files& files, platform::FileWriter& writer, std::string folder, std::string extension)
    : files_(files)
    , writer_(writer)
    , folder_(std::move(folder))
    , extension_(std::move(extension))
{
}

SongRecorder::~SongRecorder()
{
    Drop();
}

platform::Result SongRecorder::TitleChanged(const std::string& title, bool saving)
{
    if (titled_ && title == title_) {
        return {}; // the same title again: no change
    }
    const bool change = titled_;
    titled_ = true;
    title_ = title;
    platform::Result kept = Keep();
    if (!kept) {
        return kept;
    }
    // An untitled stretch (an announcement, a jingle) names no song.
    if (!change || !saving || title.empty()) {
        return {};
    }
    return Begin(title);
}

platform::Result SongRecorder::Sound(std::string_view bytes, bool saving)
{
    if (part_ == nullptr) {
        return {};
    }
    if (!saving) {
        Drop();
        return {};
    }
    platform::Result written = part_->Write(bytes);
    if (!written) {
        Drop();
    }
    return written;
}

void SongRecorder::Ended()
{
    Drop();
}

void SongRecorder::Drop()
{
    if (part_ == nullptr) {
        return;
    }
    static_cast<void>(part_->Close());
    part_.reset();
    files_.RemoveFile(partPath_);
}

platform::Result SongRecorder::Begin(const std::string& title)
{
    stem_ = downloads::FileStem(title);
    for (int number = 1; number <= kMaxNumber; ++number) {
        const std::string path = folder_ + Numbered(stem_, number) + extension_ + ".part";
        platform::FileWriter::Created created = writer_.CreateNew(path);
        if (created.file != nullptr) {
            part_ = std::move(created.file);
            partPath_ = path;
            return {};
        }
        if (!created.exists) {
            return platform::Result::Failure(std::move(created.error));
        }
    }
    return {};
}

platform::Result SongRecorder::Keep()
{
    if (part_ == nullptr) {
        return {};
    }
    platform::Result closed = part_->Close();
    part_.reset();
    if (!closed) {
        files_.RemoveFile(partPath_);
        return closed;
    }
    for (int number = 1; number <= kMaxNumber; ++number) {
        const std::string path = folder_ + Numbered(stem_, number) + extension_;
        if (files_.FileExists(path)) {
            continue;
        }
        // Never over a file: one made meanwhile under that name makes this fail, and the next
        // number is tried.
        if (files_.MoveFile(partPath_, path)) {
            lastKept_ = path;
            return {};
        }
    }
    files_.RemoveFile(partPath_);
    return {};
}

} // namespace catalogue
