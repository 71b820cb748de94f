#pragma once

#include "base/SettingsLines.h"
#include "base/TextLines.h"
#include "downloads/Queue.h"

#include <string>

// The two versions of the settings and the download list that the rewrite loop swaps between.
// They differ in length and in every line, so a file cut or mixed anywhere matches neither.
namespace killtest {

inline const std::string kSettingsName = "Options.ini";
inline const std::string kListName = std::string(downloads::kDownloadListName);

inline app::Lines Settings(bool second)
{
    const std::string v = second ? "2" : "1";
    app::Lines lines(app::SettingsLines::kLineCount);
    lines[app::SettingsLines::kMarker] = "//STARTOPTIONS";
    lines[app::SettingsLines::kLanguage] = second ? "LAN=Deutsch" : "LAN=English";
    lines[app::SettingsLines::kDidYouKnow] = "DIDYOUKNOW=" + v;
    lines[app::SettingsLines::kStartStream] = second ? "STARTSTREAM=Radio Zwei" : "STARTSTREAM=";
    lines[app::SettingsLines::kStartUrl] = second ? "URL=http://r.example/zwei" : "URL=";
    lines[app::SettingsLines::kStartType] = second ? "TYP=2" : "TYP=";
    lines[app::SettingsLines::kStartPage] = second ? "PAGE=http://r.example/" : "PAGE=";
    lines[app::SettingsLines::kVersion] = "VERSION=0." + v;
    lines[app::SettingsLines::kUpdateSearch] = "UPDATESEARCH=0" + v + ".12.2026";
    return lines;
}

inline app::Lines DownloadList(bool second)
{
    app::Lines lines;
    const int entries = second ? 40 : 25;
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i) + (second ? "b" : "a");
        lines.push_back("0Clip " + n);
        lines.push_back("#Uhttp://v.example/watch?v=" + n);
    }
    return lines;
}

} // namespace killtest
