#pragma once

#include "base/Seams.h"
#include "fakes/FakeDownloads.h"
#include "platform/Autostart.h"
#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/FileAssociations.h"
#include "platform/Files.h"
#include "platform/KeyState.h"
#include "platform/Mci.h"
#include "platform/Shell.h"
#include "platform/WaveVolume.h"
#include "ui/TextMetrics.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fakes {

// What a fake answers for its failure text: "" succeeds, any other text is the failure.
inline platform::Result Outcome(const std::string& error)
{
    return error.empty() ? platform::Result::Success() : platform::Result::Failure(error);
}

// The text of a file holding these lines, each followed by `end`.
inline std::string FileText(const std::vector<std::string>& lines, const std::string& end = "\r\n")
{
    std::string text;
    for (const auto& line : lines) {
        text += line + end;
    }
    return text;
}

// Files held in memory; a path can be made unreadable, and a hook can change what a read sees.
class FakeFiles : public platform::Files {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> directories;
    std::set<std::string> unreadable;
    // Writes to these paths fail with the given text and leave the file as it was.
    std::map<std::string, std::string> writeErrors;
    // Moves from these paths and folders made at these paths fail with the given text.
    std::map<std::string, std::string> moveErrors;
    std::map<std::string, std::string> createErrors;
    std::vector<std::string> writes; // paths, in order
    // Every call, in order: "read PATH", "write PATH", "clean PATH".
    std::vector<std::string> calls;
    int reads = 0;
    // Runs before every read, with the read's number (1 for the first).
    std::function<void(const std::string& path, int readNumber)> beforeRead;

    platform::FileRead ReadAll(const std::string& path) override
    {
        ++reads;
        calls.push_back("read " + path);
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
    platform::Result WriteAtomically(const std::string& path, const std::string& data) override
    {
        calls.push_back("write " + path);
        writes.push_back(path);
        if (auto it = writeErrors.find(path); it != writeErrors.end()) {
            return platform::Result::Failure(it->second);
        }
        files[path] = data;
        return {};
    }
    void RemoveWriteLeftovers(const std::string& path) override
    {
        calls.push_back("clean " + path);
    }
    bool FileExists(const std::string& path) override { return files.count(path) != 0; }
    bool RemoveFile(const std::string& path) override
    {
        calls.push_back("remove " + path);
        return files.erase(path) != 0;
    }
    platform::Result MoveFile(const std::string& from, const std::string& to) override
    {
        calls.push_back("move " + from + " " + to);
        if (auto it = moveErrors.find(from); it != moveErrors.end()) {
            return platform::Result::Failure(it->second);
        }
        if (files.count(to) != 0) {
            return platform::Result::Failure("File exists");
        }
        auto it = files.find(from);
        if (it == files.end()) {
            return platform::Result::Failure("No such file or directory");
        }
        files[to] = it->second;
        files.erase(it);
        return {};
    }
    bool DirectoryExists(const std::string& path) override { return directories.count(path) != 0; }
    platform::Result CreateDirectories(const std::string& path) override
    {
        if (auto it = createErrors.find(path); it != createErrors.end()) {
            return platform::Result::Failure(it->second);
        }
        directories.insert(path);
        return {};
    }
    std::vector<std::string> FileNames(const std::string& folder) override
    {
        std::vector<std::string> names;
        for (const auto& [path, data] : files) {
            if (path.starts_with(folder) && path.find('/', folder.size()) == std::string::npos) {
                names.push_back(path.substr(folder.size()));
            }
        }
        return names;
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
    // What the open-file dialog answers, in turn; nothing left: cancelled.
    std::vector<std::optional<std::string>> openAnswers;
    std::vector<std::string> openFilters;
    std::optional<std::string> OpenFile(const std::string& filter) override
    {
        openFilters.push_back(filter);
        if (openAnswers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = openAnswers.front();
        openAnswers.erase(openAnswers.begin());
        return answer;
    }
};

// Every character is 6 pixels wide, lines 13 high: widths are easy to work out in a test.
class FixedTextMetrics : public ui::TextMetrics {
public:
    int TextWidth(std::string_view text) const override
    {
        return static_cast<int>(text.size()) * 6;
    }
    int TextHeight() const override { return 13; }
};

class FakeShell : public platform::Shell {
public:
    std::vector<std::string> opened;
    std::string error; // what opening fails with; "" succeeds
    platform::Result OpenDocument(const std::string& document) override
    {
        opened.push_back(document);
        return Outcome(error);
    }
};

class FakeKeyState : public platform::KeyState {
public:
    bool enterDown = false;
    bool deleteDown = false;
    bool IsKeyDown(platform::Key key) const override
    {
        return key == platform::Key::Delete ? deleteDown : enterDown;
    }
};

// Records what the program asks of its player; a test sets the picture it renders.
class FakeBrowser : public platform::Browser {
public:
    std::vector<std::string> pages; // every page handed over
    std::vector<std::string> navigations;
    std::vector<std::pair<std::string, std::string>> styles;
    std::string location;
    platform::Picture24 picture { 4, 2, std::vector<std::uint8_t>(24, 0) };
    bool captureFails = false;
    int captures = 0;

    void Navigate(const std::string& address) override
    {
        navigations.push_back(address);
        location = address;
    }
    void LoadPage(const std::string& page) override
    {
        pages.push_back(page);
        location = "about:blank";
    }
    std::string LocationURL() const override { return location; }
    std::string StreamTitle() const override { return streamTitle; }
    // The station sends another title.
    void SendTitle(std::string title)
    {
        streamTitle = std::move(title);
        if (OnStreamTitle) {
            OnStreamTitle();
        }
    }
    std::string streamTitle;
    void SetBodyStyle(const std::string& property, const std::string& value) override
    {
        styles.emplace_back(property, value);
    }
    bool Capture(platform::Picture24& into) override
    {
        ++captures;
        if (captureFails) {
            return false;
        }
        into = picture;
        return true;
    }
    // A new picture: the display changed.
    void ChangePicture()
    {
        ++picture.pixels[static_cast<std::size_t>(captures) % picture.pixels.size()];
    }
    // The page handed over last has loaded and shows `shown`; pages load later than they
    // are handed over, as in the real browser.
    void CompleteDocument(const platform::Picture24& shown)
    {
        picture = shown;
        if (OnDocumentComplete) {
            OnDocumentComplete();
        }
    }
};

// Records what the options window asks of the desktop session.
class FakeAutostart : public platform::Autostart {
public:
    std::vector<std::string> calls; // "enable PATH", "disable"
    std::string error; // what Enable fails with; "" succeeds
    platform::Result Enable(const std::string& programPath) override
    {
        calls.push_back("enable " + programPath);
        return Outcome(error);
    }
    void Disable() override { calls.push_back("disable"); }
};

class FakeFileAssociations : public platform::FileAssociations {
public:
    std::vector<std::string> registered; // the program paths, in order
    std::string error; // what registering fails with; "" succeeds
    platform::Result RegisterFileTypes(const std::string& programPath) override
    {
        registered.push_back(programPath);
        return Outcome(error);
    }
};

// A sound device's volume; nothing to control when absent.
class FakeWaveVolume : public platform::WaveVolume {
public:
    std::optional<std::uint32_t> volume = 0xFFFFFFFFu;
    std::vector<std::uint32_t> writes;
    std::optional<std::uint32_t> GetWaveVolume() override { return volume; }
    bool SetWaveVolume(std::uint32_t value) override
    {
        writes.push_back(value);
        if (!volume) {
            return false;
        }
        volume = value;
        return true;
    }
};

// Records the recording device's commands; a test sets the answers.
class FakeMci : public platform::Mci {
public:
    std::vector<std::string> commands;
    std::map<std::string, int> answers; // by the command's first word, as sent
    int SendString(const std::string& command) override
    {
        commands.push_back(command);
        const auto blank = command.find(' ');
        const auto it = answers.find(command.substr(0, blank));
        return it == answers.end() ? 0 : it->second;
    }
};

// The desktop background: a GNOME-like set of keys, every call noted. Showing a picture and
// putting settings back change what a later Read gives, as in a real desktop.
class FakeDesktopSettings final : public platform::DesktopSettings {
public:
    std::string Unavailable() override { return unavailable; }
    std::optional<platform::SavedDesktop> Read() override
    {
        calls.push_back("read");
        return current;
    }
    platform::Result ShowPicture(const std::string& path) override
    {
        calls.push_back("show " + path);
        if (current) {
            for (auto& [key, value] : current->values) {
                value = key == "picture-options" ? "'stretched'" : "'file://" + path + "'";
            }
        }
        return {};
    }
    platform::Result Restore(const platform::SavedDesktop& saved) override
    {
        calls.push_back("restore");
        restored.push_back(saved);
        if (restoreError.empty()) {
            current = saved;
        }
        return Outcome(restoreError);
    }
    // The user's own background, as every test starts with it.
    static platform::SavedDesktop UsersBackground()
    {
        return { "gnome",
            { { "picture-uri", "'file:///home/u/a b.jpg'" }, { "picture-uri-dark", "" },
                { "picture-options", "'zoom'" } } };
    }
    std::string unavailable;
    std::optional<platform::SavedDesktop> current = UsersBackground();
    std::string restoreError;
    std::vector<std::string> calls;
    std::vector<platform::SavedDesktop> restored;
};

// The icon view: found or not, paints counted.
class FakeDesktopView final : public platform::DesktopView {
public:
    bool Attach() override
    {
        ++attaches;
        return found;
    }
    void Paint(const platform::Picture24&) override { ++paints; }
    void Detach() override { ++detaches; }
    bool found = true;
    int attaches = 0;
    int paints = 0;
    int detaches = 0;
};

struct FakeSeams {
    FakeFiles files;
    FakeClock clock;
    FakeDialogs dialogs;
    FixedTextMetrics metrics;
    FakeShell shell;
    FakeKeyState keys;
    FakeBrowser browser;
    FakeUrlDownload net;
    FakeChildProcesses children;
    FakeProgramFiles programFiles;
    FakeMci mci;
    FakeAutostart autostart;
    FakeFileAssociations associations;
    FakeWaveVolume volume;
    FakeBrowser externalBrowser;
    FakeDesktopSettings desktopSettings;
    FakeDesktopView desktopView;
    app::Seams Get()
    {
        return app::Seams { files, clock, dialogs, metrics, shell, keys, browser, net, children,
            programFiles, mci, autostart, associations, volume, externalBrowser, nullptr,
            &desktopSettings, &desktopView };
    }
};

} // namespace fakes
