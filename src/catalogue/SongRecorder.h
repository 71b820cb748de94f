#pragma once

#include "platform/Result.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {
class Files;
class FileWriter;
class WrittenFile;
} // namespace platform

namespace catalogue {

// Keeps the songs of one stream as the station sent them, each in a file of its own: a song
// is the sound from one title change to the next. Only songs received whole are kept: not the
// one that was already running when the stream (or saving) began, not one cut off by the
// stream's end or by saving being switched off. A song is written into a part file
// ("NAME.EXT.part") and renamed to the first free name of "NAME.EXT", "NAME (2).EXT", ... when
// it ends; NAME is FileStem of the title as sent. Used by one fetch, on its thread.
class SongRecorder {
public:
    // folder ends with its separator; extension as icy::SongExtension gives it, never empty.
    SongRecorder(platform::Files& files, platform::FileWriter& writer, std::string folder,
        std::string extension);
    ~SongRecorder();
    SongRecorder(const SongRecorder&) = delete;
    SongRecorder& operator=(const SongRecorder&) = delete;

    // The station's title changed (the first title of a stream is no change): the song before
    // ends here and is kept, and, while saving is on, the next one begins. A failure (a full
    // disk) carries the system's text; the song being written is then dropped, those kept stay.
    platform::Result TitleChanged(const std::string& title, bool saving);
    // Sound of the song playing now. With saving off the song being written is dropped.
    platform::Result Sound(std::string_view bytes, bool saving);
    // The stream ended: the song cut off is dropped.
    void Ended();

    // The last file kept, for the tests' report; empty before.
    const std::string& LastKept() const { return lastKept_; }

private:
    void Drop();
    platform::Result Keep();
    platform::Result Begin(const std::string& title);

    platform::Files& files_;
    platform::FileWriter& writer_;
    const std::string folder_;
    const std::string extension_;
    bool titled_ = false; // a title has come: the next different one is a change
    std::string title_;
    std::unique_ptr<platform::WrittenFile> part_;
    std::string partPath_;
    std::string stem_;
    std::string lastKept_;
};

} // namespace catalogue
