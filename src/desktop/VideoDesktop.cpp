/*
 * Paints the player's frames onto the desktop while a video plays, and keeps the user's own
 * background settings in a file until they are back in place. SwitchOn saves those settings, shows
 * the picture and attaches the view; each Tick then captures and paints one frame, or hands over
 * to SwitchOff once the stream type has changed. JudgeKept compares the file with the current
 * settings, and both SwitchOn and RecoverAfterCrash act on its verdict. The text functions turn
 * the settings into lines and back, and refuse a text as a whole when one part cannot be read.
 */
#include "desktop/VideoDesktop.h"

#include "base/SharedState.h"
#include "base/TextLines.h"
#include "platform/Browser.h"
#include "platform/Files.h"

#include <algorithm>
#include <utility>

namespace desktop {

namespace {

using app::kVideoSiteType;
constexpr const char* kShownMark = "[shown]";

// Values may hold any byte: "%", line ends and "=" go as %XX.
std::string Escape(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, since a plain char may be negative and the shift would then index before kHex.
        // "=" is 0x3D and becomes "%3D"; bytes from 0x80 up pass unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == '%' || byte == '=' || byte == 0x7f) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes Escape strictly: a "%" without two upper-case hex digits after it makes the whole text
// unreadable, and the caller then refuses the file.
std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') {
                return c - '0';
            }
            if (c >= 'A' && c <= 'F') {
                return c - 'A' + 10;
            }
            return -1;
        };
        // "%3D" alone passes, as 0 + 2 is below its size of 3; "%3" stops here, before a digit
        // past the end is read.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = digit(text[i + 1]);
        const int low = digit(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

} // namespace

// The first line is the kind, each later one a key and its value, in the order of the values.
// Escape leaves no "=" inside either part, so the separator is the only one in its line.
std::string SerializeSavedDesktop(const platform::SavedDesktop& saved)
{
    app::Lines lines { Escape(saved.kind) };
    for (const auto& [key, value] : saved.values) {
        lines.push_back(Escape(key) + "=" + Escape(value));
    }
    return app::JoinLines(lines);
}

std::optional<platform::SavedDesktop> ParseSavedDesktop(const std::string& text)
{
    const app::Lines lines = app::ReadLines(text);
    if (lines.empty()) {
        return std::nullopt;
    }
    platform::SavedDesktop saved;
    const auto kind = Unescape(lines[0]);
    // SwitchOn relies on this refusal: it takes an empty kind to mean that nothing was kept.
    if (!kind || kind->empty()) {
        return std::nullopt;
    }
    saved.kind = *kind;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto equals = lines[i].find('=');
        if (equals == std::string::npos) {
            return std::nullopt;
        }
        const auto key = Unescape(std::string_view(lines[i]).substr(0, equals));
        const auto value = Unescape(std::string_view(lines[i]).substr(equals + 1));
        if (!key || !value) {
            return std::nullopt;
        }
        saved.values.emplace_back(*key, *value);
    }
    return saved;
}

std::string SerializeKeptDesktop(const KeptDesktop& kept)
{
    std::string text = SerializeSavedDesktop(kept.saved);
    if (kept.shown) {
        // A line without "=" parts the two: every value line has one.
        text += app::JoinLines({ kShownMark }) + SerializeSavedDesktop(*kept.shown);
    }
    return text;
}

std::optional<KeptDesktop> ParseKeptDesktop(const std::string& text)
{
    app::Lines lines = app::ReadLines(text);
    const auto mark = std::find(lines.begin(), lines.end(), kShownMark);
    KeptDesktop kept;
    if (mark != lines.end()) {
        // Parsed from a copy of the lines after the mark, before the erase below drops them. A
        // mark without readable settings after it refuses the whole text.
        const auto shown = ParseSavedDesktop(app::JoinLines(app::Lines(mark + 1, lines.end())));
        if (!shown) {
            return std::nullopt;
        }
        kept.shown = *shown;
        lines.erase(mark, lines.end());
    }
    const auto saved = ParseSavedDesktop(app::JoinLines(lines));
    if (!saved) {
        return std::nullopt;
    }
    kept.saved = *saved;
    return kept;
}

// The folder is joined to file names as it stands, so it must end with its separator. backPicture_
// is built from programFolder_, which must therefore stay declared before it.
VideoDesktop::VideoDesktop(platform::DesktopSettings& settings, platform::DesktopView& view,
    platform::Browser& player, platform::Files& files, std::string programFolder,
    std::string backPicture)
    : settings_(settings)
    , view_(view)
    , player_(player)
    , files_(files)
    , programFolder_(std::move(programFolder))
    , backPicture_(backPicture.empty() ? programFolder_ + "Back.jpg" : std::move(backPicture))
{
}

std::string VideoDesktop::SavedPath() const
{
    return programFolder_ + kSavedDesktopFile;
}

VideoDesktop::Kept VideoDesktop::JudgeKept(KeptDesktop& kept)
{
    if (!files_.FileExists(SavedPath())) {
        return Kept::None;
    }
    const platform::FileRead read = files_.ReadAll(SavedPath());
    const std::optional<KeptDesktop> parsed = read.ok ? ParseKeptDesktop(read.data) : std::nullopt;
    if (!parsed) {
        return Kept::CannotTell;
    }
    kept = *parsed;
    if (!kept.shown) {
        return Kept::StillShown; // an older version's file: put back as it always was
    }
    const std::optional<platform::SavedDesktop> now = settings_.Read();
    // Settings of another kind are not compared value by value; the verdict stays open, although
    // kept is already filled by now.
    if (!now || now->kind != kept.shown->kind) {
        return Kept::CannotTell;
    }
    return *now == *kept.shown ? Kept::StillShown : Kept::ChangedSince;
}

VideoDesktop::Start VideoDesktop::SwitchOn(int currentType)
{
    if (currentType != kVideoSiteType) {
        return Start::NotAVideo;
    }
    if (!settings_.Unavailable().empty()) {
        return Start::Unavailable;
    }
    settingsError_.clear();
    // A kept file is the only copy of the user's background while it is there: it is used, or
    // dropped once the user has set another background, but never written over.
    KeptDesktop kept;
    switch (JudgeKept(kept)) {
    case Kept::CannotTell:
        return Start::NoSettings;
    case Kept::ChangedSince:
        if (!files_.RemoveFile(SavedPath())) {
            return Start::NoSettings;
        }
        // Emptied so that keptBefore is false below and the background the user has set since is
        // read and saved as the one to return to.
        kept = {};
        break;
    case Kept::StillShown:
    case Kept::None:
        break;
    }
    const bool keptBefore = !kept.saved.kind.empty();
    if (!keptBefore) {
        const std::optional<platform::SavedDesktop> saved = settings_.Read();
        if (!saved) {
            return Start::NoSettings;
        }
        kept.saved = *saved;
        // Kept before anything changes, so that a crash from here on leaves a way back.
        if (const platform::Result written
            = files_.WriteAtomically(SavedPath(), SerializeKeptDesktop(kept));
            !written) {
            settingsError_ = SavedPath() + ": " + written.error();
            return Start::NoSettings;
        }
    }
    // SwitchOff restores from this copy and does not read the file again.
    saved_ = kept.saved;
    (void)settings_.ShowPicture(backPicture_);
    // With a file from before, its record of the shown settings stays as it is.
    if (!keptBefore) {
        // The settings as the picture left them: while they stay so, the picture is ours.
        kept.shown = settings_.Read();
        if (kept.shown) {
            (void)files_.WriteAtomically(SavedPath(), SerializeKeptDesktop(kept));
        }
    }
    // If the view cannot attach, the mode still counts as on: Tick paints nothing, but SwitchOff
    // has the background to put back.
    attached_ = view_.Attach();
    on_ = true;
    endFailed_ = false;
    return Start::Started;
}

std::string VideoDesktop::Tick(int currentType)
{
    if (!on_) {
        return {};
    }
    if (currentType != kVideoSiteType) {
        return endFailed_ ? std::string() : SwitchOff();
    }
    platform::Picture24 frame;
    if (attached_ && player_.Capture(frame)) {
        view_.Paint(frame);
    }
    return {};
}

std::string VideoDesktop::SwitchOff()
{
    if (!on_) {
        return {};
    }
    if (attached_) {
        view_.Detach();
        attached_ = false;
    }
    const platform::Result restored = settings_.Restore(saved_);
    if (!restored) {
        // Still on: the black picture stays, and so does the way back.
        endFailed_ = true;
        attached_ = view_.Attach();
        return restored.error();
    }
    on_ = false;
    endFailed_ = false;
    // Only after the restore has succeeded, since until then the file is what RecoverAfterCrash
    // needs.
    files_.RemoveFile(SavedPath());
    return {};
}

void VideoDesktop::RecoverAfterCrash()
{
    // While the mode runs, the file belongs to it and the picture is meant to be there.
    if (on_) {
        return;
    }
    KeptDesktop kept;
    switch (JudgeKept(kept)) {
    case Kept::StillShown:
        // A failed restore leaves the file in place, so that a later call can try again.
        if (settings_.Restore(kept.saved)) {
            files_.RemoveFile(SavedPath());
        }
        return;
    case Kept::ChangedSince:
        files_.RemoveFile(SavedPath());
        return;
    case Kept::None:
    // Without a clear verdict neither the settings nor the file is touched.
    case Kept::CannotTell:
        return;
    }
}

} // namespace desktop
