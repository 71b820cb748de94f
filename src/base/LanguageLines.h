#pragma once

#include "base/TextLines.h"

#include <string>
#include <vector>

namespace platform {
class Files;
}

namespace app {

// The active language file: line n is text number n, used exactly as read. A line the file
// lacks or cannot give (see Load) comes from the shipped English texts built into the program.
class LanguageLines {
public:
    // Every line number the program reads is below this; a complete language file has as many.
    static constexpr int kTableLines = 242;

    // Reads programFolder + languageName + ".tlf"; when no file has exactly that name, a file
    // of the folder whose name differs only in letter case. A missing or unreadable file gives
    // no lines. Lines that are no text (holding control characters) are unusable, and so is an
    // unterminated last line of a file shorter than the table: the file was cut off there.
    void Load(
        platform::Files& files, const std::string& programFolder, const std::string& languageName);

    // A caption: line n; an empty line is an empty caption. A line the file lacks or cannot
    // give falls back to the shipped English line, and only without that to designDefault.
    const std::string& Text(int n, const std::string& designDefault) const;
    // A message text: like a caption, but an empty line falls back too, so no message box is
    // ever empty.
    const std::string& Text(int n) const;

    const Lines& All() const { return lines_; }
    const std::string& FileName() const { return fileName_; }

    // The shipped English texts.
    static const Lines& ShippedEnglish();

private:
    const std::string* FileLine(int n) const;

    Lines lines_;
    std::vector<bool> usable_;
    std::string fileName_;
};

} // namespace app
