#pragma once

#include "app/Seams.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "ui/TextMetrics.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fakes {

// Files held in memory; a path can be made unreadable, and a hook can change what a read sees.
class FakeFiles : public platform::Files {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> directories;
    std::set<std::string> unreadable;
    std::vector<std::string> writes; // paths, in order
    int reads = 0;
    // Runs before every read, with the read's number (1 for the first).
    std::function<void(const std::string& path, int readNumber)> beforeRead;

    platform::FileRead ReadAll(const std::string& path) override
    {
        ++reads;
        if (beforeRead) {
            beforeRead(path, reads);
        }
        platform::FileRead r;
        if (unreadable.count(path) != 0) {
            r.error = "Permission denied";
            return r;
        }
        auto it = files.find(path);
        if (it == files.end()) {
            r.error = "No such file or directory";
            return r;
        }
        r.ok = true;
        r.data = it->second;
        return r;
    }
    std::string WriteAtomically(const std::string& path, const std::string& data) override
    {
        writes.push_back(path);
        files[path] = data;
        return {};
    }
    bool FileExists(const std::string& path) override { return files.count(path) != 0; }
    bool DirectoryExists(const std::string& path) override { return directories.count(path) != 0; }
    std::string CreateDirectories(const std::string& path) override
    {
        directories.insert(path);
        return {};
    }
};

class FakeClock : public platform::Clock {
public:
    std::string time = "14:05:09";
    std::string date = "15.12.2026";
    int minute = 5;
    std::string TimeText() override { return time; }
    std::string DateText() override { return date; }
    int MinuteOfHour() override { return minute; }
};

class FakeDialogs : public platform::Dialogs {
public:
    std::vector<std::string> messages;
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// Every character is 6 pixels wide, lines 13 high: widths are easy to work out in a test.
class FixedTextMetrics : public ui::TextMetrics {
public:
    int TextWidth(std::string_view text) const override { return static_cast<int>(text.size()) * 6; }
    int TextHeight() const override { return 13; }
};

struct FakeSeams {
    FakeFiles files;
    FakeClock clock;
    FakeDialogs dialogs;
    FixedTextMetrics metrics;
    app::Seams Get() { return app::Seams{files, clock, dialogs, metrics}; }
};

} // namespace fakes
