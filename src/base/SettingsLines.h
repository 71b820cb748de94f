#pragma once

#include "base/TextLines.h"

#include <optional>
#include <string>

namespace platform {
class Files;
}

namespace app {

// Options.ini: a fixed list of lines, each setting at its own line number. Values are taken
// from fixed character positions, never looked up by key.
class SettingsLines {
public:
    enum Line {
        kMarker = 0,
        kLanguage = 1,
        kDidYouKnow = 3,
        kStartStream = 5,
        kStartUrl = 6,
        kStartType = 7,
        kStartPage = 8,
        kVersion = 10,
        kUpdateSearch = 11,
        kLineCount = 13,
        // Lines after the default file's: written when first set, read as empty before.
        kSaveSongs = 13, // "SAVESONGS=1" while the player keeps the songs of its streams
    };

    SettingsLines(platform::Files& files, std::string path);

    // Loads Options.ini, or on a first start writes the thirteen default lines. versionText is
    // the main window's version label ("Version 0.9"), dateText today's short date.
    // Returns the system's text when the file could not be read or the default file could not
    // be written, else "".
    std::string LoadOrCreate(const std::string& versionText, const std::string& dateText);

    const Lines& All() const { return lines_; }
    const std::string& Path() const { return path_; }
    // A line the file does not have reads as empty.
    const std::string& Line(int index) const;
    // Replaces a line and saves at once, for the program's own bookkeeping (the update stamp).
    // A short file is first filled up with empty lines, so the written value is never lost.
    // Returns what to tell the user, else "": the system's text on a failed save; a refused
    // save (see Save) is told once a run, being the same news every time.
    std::string SetLine(int index, std::string text);
    // Replaces a line like SetLine but leaves the saving to the caller, for several lines
    // saved at once.
    void PutLine(int index, std::string text);
    // Writes the lines to the file; the system's text when that failed, else "". A run that
    // could not read the file holds defaults only and never writes them over it: every save is
    // refused, with the file and why it could not be read.
    std::string Save();
    bool SavesRefused() const { return readFailed_; }

    // Language name: line 1 from its fifth character.
    std::string LanguageName() const;

    struct StartupStream {
        std::string name;
        std::string url;
        int type = 0;
        std::string page;
    };
    // The stored start-up stream; nullopt when none is stored or its type is no decimal
    // integer (such a stream could not be played, so the idle page shows instead).
    std::optional<StartupStream> StoredStartupStream() const;

private:
    void FillDefaults(const std::string& versionText, const std::string& dateText);

    platform::Files& files_;
    std::string path_;
    Lines lines_;
    bool readFailed_ = false;
    std::string readError_;
    bool refusalReported_ = false;
};

} // namespace app
