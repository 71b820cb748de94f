#include "desktop/VideoDesktop.h"

#include "app/TextLines.h"
#include "platform/Browser.h"
#include "platform/Files.h"

#include <utility>

namespace desktop {

namespace {

constexpr int kVideoSiteType = 3;

// Values may hold any byte: "%", line ends and "=" go as %XX.
std::string Escape(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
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

VideoDesktop::VideoDesktop(platform::DesktopSettings& settings, platform::DesktopView& view,
    platform::Browser& player, platform::Files& files, std::string programFolder)
    : settings_(settings)
    , view_(view)
    , player_(player)
    , files_(files)
    , programFolder_(std::move(programFolder))
{
}

std::string VideoDesktop::SavedPath() const
{
    return programFolder_ + kSavedDesktopFile;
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
    const std::optional<platform::SavedDesktop> saved = settings_.Read();
    if (!saved) {
        return Start::NoSettings;
    }
    saved_ = *saved;
    // Kept before anything changes, so that a crash from here on leaves a way back.
    if (std::string error = files_.WriteAtomically(SavedPath(), SerializeSavedDesktop(saved_));
        !error.empty()) {
        settingsError_ = SavedPath() + ": " + error;
        return Start::NoSettings;
    }
    (void)settings_.ShowPicture(programFolder_ + "Back.jpg");
    attached_ = view_.Attach();
    on_ = true;
    return Start::Started;
}

void VideoDesktop::Tick(int currentType)
{
    if (!on_) {
        return;
    }
    if (currentType != kVideoSiteType) {
        SwitchOff();
        return;
    }
    platform::Picture24 frame;
    if (attached_ && player_.Capture(frame)) {
        view_.Paint(frame);
    }
}

void VideoDesktop::SwitchOff()
{
    if (!on_) {
        return;
    }
    on_ = false;
    if (attached_) {
        view_.Detach();
        attached_ = false;
    }
    if (settings_.Restore(saved_).empty()) {
        files_.RemoveFile(SavedPath());
    }
}

void VideoDesktop::RecoverAfterCrash()
{
    if (on_ || !files_.FileExists(SavedPath())) {
        return;
    }
    const platform::FileRead read = files_.ReadAll(SavedPath());
    if (!read.ok) {
        return;
    }
    if (const auto saved = ParseSavedDesktop(read.data)) {
        if (settings_.Restore(*saved).empty()) {
            files_.RemoveFile(SavedPath());
        }
    }
}

} // namespace desktop
