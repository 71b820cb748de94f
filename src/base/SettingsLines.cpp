/*
 * Keeps the settings as numbered lines in memory and writes the whole list back on each save.
 * LoadOrCreate runs first and fills the lines from the file or from defaults. A failed read sets a
 * flag that lasts for the object's life: changes still reach the lines in memory, but Save refuses
 * to touch the file.
 */
#include "base/SettingsLines.h"

#include "platform/Files.h"

#include <utility>

namespace app {

SettingsLines::SettingsLines(platform::Files& files, std::string path)
    : files_(files)
    , path_(std::move(path))
{
}

std::string SettingsLines::LoadOrCreate(const std::string& versionText, const std::string& dateText)
{
    if (files_.FileExists(path_)) {
        platform::FileRead read = files_.ReadAll(path_);
        if (read.ok) {
            lines_ = ReadLines(read.data);
            return {};
        }
        // A file we cannot read stays on disk untouched: this run goes on with the defaults
        // and never saves them over the user's settings.
        FillDefaults(versionText, dateText);
        readFailed_ = true;
        readError_ = read.error;
        return read.error;
    }
    FillDefaults(versionText, dateText);
    return Save();
}

void SettingsLines::FillDefaults(const std::string& versionText, const std::string& dateText)
{
    // Lines without a default below, such as 2 and 4, stay empty but hold their place, since a
    // setting is found by its number alone.
    lines_.assign(kLineCount, std::string());
    lines_[kMarker] = "//STARTOPTIONS";
    lines_[kLanguage] = "LAN=English";
    lines_[kDidYouKnow] = "DIDYOUKNOW=1";
    lines_[kStartStream] = "STARTSTREAM=";
    lines_[kStartUrl] = "URL=";
    lines_[kStartType] = "TYP=";
    lines_[kStartPage] = "PAGE=";
    // Positions count from 1: in "Version 0.9" the ninth character is the "0", so the line reads
    // "VERSION=0.9".
    lines_[kVersion] = "VERSION=" + std::string(From(versionText, 9));
    lines_[kUpdateSearch] = "UPDATESEARCH=" + dateText;
}

const std::string& SettingsLines::Line(int index) const
{
    static const std::string kEmpty;
    return index >= 0 && static_cast<std::size_t>(index) < lines_.size()
        ? lines_[static_cast<std::size_t>(index)]
        : kEmpty;
}

std::string SettingsLines::SetLine(int index, std::string text)
{
    if (index < 0) {
        return {};
    }
    // Stored before the refusal check, so the change applies for this run even when it cannot be
    // saved.
    PutLine(index, std::move(text));
    if (readFailed_) {
        if (refusalReported_) {
            return {};
        }
        refusalReported_ = true;
        return "The settings file " + path_
            + " could not be read when the program started, so this change is not saved. "
              "It applies until the program ends.";
    }
    return Save();
}

void SettingsLines::PutLine(int index, std::string text)
{
    if (index < 0) {
        return;
    }
    if (static_cast<std::size_t>(index) >= lines_.size()) {
        lines_.resize(static_cast<std::size_t>(index) + 1);
    }
    lines_[static_cast<std::size_t>(index)] = std::move(text);
}

std::string SettingsLines::Save()
{
    // Returns before the write, so the unreadable file keeps its content.
    if (readFailed_) {
        return path_ + ": " + readError_;
    }
    return files_.WriteAtomically(path_, JoinLines(lines_)).error();
}

std::string SettingsLines::LanguageName() const
{
    return std::string(From(Line(kLanguage), 5));
}

std::optional<SettingsLines::StartupStream> SettingsLines::StoredStartupStream() const
{
    if (Line(kStartStream) == "STARTSTREAM=") {
        return std::nullopt;
    }
    // "TYP=3" gives 3; the bare default "TYP=" leaves no digits to parse, so no stream is
    // returned.
    const std::optional<int> type = ParseDecimal(From(Line(kStartType), 5));
    if (!type) {
        return std::nullopt;
    }
    StartupStream stream;
    stream.name = std::string(From(Line(kStartStream), 13));
    stream.url = std::string(From(Line(kStartUrl), 5));
    stream.type = *type;
    stream.page = std::string(From(Line(kStartPage), 6));
    return stream;
}

} // namespace app
