#pragma once

#include "app/TextLines.h"

#include <string>

namespace platform {
class Files;
}

namespace app {

// The active language file: line n is text number n, used exactly as read.
class LanguageLines {
public:
    // Reads programFolder + languageName + ".tlf". A missing or unreadable file leaves the
    // list empty, and every text then keeps its design default.
    void Load(
        platform::Files& files, const std::string& programFolder, const std::string& languageName);

    // Text number n, or designDefault when the file has no such line.
    const std::string& Text(int n, const std::string& designDefault) const;
    // Text number n, or empty when the file has no such line (message texts).
    const std::string& Text(int n) const;

    const Lines& All() const { return lines_; }
    const std::string& FileName() const { return fileName_; }

private:
    Lines lines_;
    std::string fileName_;
};

} // namespace app
