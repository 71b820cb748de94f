/*
 * Builds the whole idle page as one string from a statistics snapshot and the list of offered
 * files. IdlePageHtml joins the two by file name, puts the busiest files first and writes the
 * result between the fixed kHead and kTail. Small helpers turn sizes, times and counts into text,
 * and file names pass through Escaped on their way into the page. Nothing is kept between calls,
 * so each page depends on its two arguments alone.
 */
#include "IdlePage.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace server {
namespace {

// The player area is small: the busiest files, the rest summed up in one line.
constexpr std::size_t kMostRows = 5;

// Ends with the main element still open: IdlePageHtml appends its section there and kTail closes
// it, so the two constants must change together. The text is appended and never used as a format
// string, which is why the percent signs in the styles stand single.
constexpr std::string_view kHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Zintaro</title>
<style>
  html, body { margin: 0; height: 100%; overflow: hidden; }
  body {
    background: radial-gradient(ellipse at 50% 40%, #1c2230 0%, #0c0e13 60%, #000 100%);
    color: #c9d1de;
    font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif;
    display: flex; align-items: center; justify-content: center;
    -webkit-user-select: none; user-select: none; cursor: default;
  }
  main { text-align: center; padding: 0 5vw; max-width: 36em; }
  svg { width: clamp(32px, 10vmin, 64px); height: auto; display: block; margin: 0 auto 1.5vmin; }
  svg rect { fill: #3f8fd8; }
  svg rect:nth-child(2), svg rect:nth-child(4) { fill: #4fa3e8; }
  svg rect:nth-child(3) { fill: #63b6f2; }
  h1 { margin: 0; font-size: clamp(22px, 8vmin, 44px); font-weight: 300; letter-spacing: 0.12em;
       color: #eef3fa; text-shadow: 0 0 18px rgba(63, 143, 216, 0.35); }
  p { margin: 1vmin 0 0; font-size: clamp(11px, 3.2vmin, 15px); color: #8e99ab; }
  section { margin-top: 3vmin; font-size: clamp(10px, 2.8vmin, 13px); color: #9aa6b8; }
  h2 { margin: 0 0 0.8vmin; font-size: 1em; font-weight: 600; color: #c9d1de; }
  table { margin: 0 auto; border-collapse: collapse; }
  td { padding: 0.1em 0.6em; text-align: right; white-space: nowrap; }
  td:first-child { text-align: left; max-width: 14em; overflow: hidden; text-overflow: ellipsis; }
  .sum { margin-top: 0.8vmin; }
</style>
</head>
<body>
<main>
  <svg viewBox="0 0 50 32" aria-hidden="true">
    <rect x="1" y="6" width="6" height="26" rx="1.5"/>
    <rect x="11" y="0" width="6" height="32" rx="1.5"/>
    <rect x="21" y="10" width="6" height="22" rx="1.5"/>
    <rect x="31" y="3" width="6" height="29" rx="1.5"/>
    <rect x="41" y="12" width="6" height="20" rx="1.5"/>
  </svg>
  <h1>Zintaro</h1>
  <p>Choose a station from the stream list</p>
)html";

constexpr std::string_view kTail = R"html(</main>
</body>
</html>
)html";

// File names come from the update folder; nothing in them may become markup.
std::string Escaped(std::string_view text)
{
    std::string out;
    // Exact when nothing needs escaping; otherwise the string grows as it is filled.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        // The input is read once and replacements go only to the output, so the ampersand that
        // begins each replacement is not escaped a second time.
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string SizeText(std::uintmax_t bytes)
{
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%ju B", bytes);
    } else if (bytes < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
    } else if (bytes < 1024ull * 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
    } else {
        std::snprintf(
            text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
    }
    return text;
}

// Cut to the minute and independent of the machine's time zone. gmtime_r fills the caller's own
// struct, so pages built on several threads at once do not overwrite each other's time.
std::string UtcText(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

// Only a count of exactly 1 takes the singular; 0 reads "0 downloads". Callers pass both forms
// because some plurals need more than an "s", as with "video addresses".
std::string Plural(std::uint64_t count, std::string_view one, std::string_view many)
{
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

} // namespace

std::string IdlePageHtml(
    const DownloadStats::Snapshot& stats, const std::vector<UpdateFolder::Entry>& offered)
{
    // Points into offered instead of copying entries, so rows must not outlive that argument.
    struct Row {
        const UpdateFolder::Entry* entry;
        std::uint64_t downloads;
    };
    std::vector<Row> rows;
    for (const auto& entry : offered) {
        // The offered list decides what is shown: a file without a count is listed with 0, and a
        // counted name that is no longer offered gets no row.
        const auto it = stats.downloadsByName.find(entry.name);
        rows.push_back({ &entry, it == stats.downloadsByName.end() ? 0 : it->second });
    }
    // Stable, so files with equal counts keep the order of the offered list: a, b, c with 0, 3, 3
    // downloads come out as b, c, a.
    std::stable_sort(rows.begin(), rows.end(),
        [](const Row& a, const Row& b) { return a.downloads > b.downloads; });

    std::string page(kHead);
    page += "  <section>\n    <h2>Download statistics since " + UtcText(stats.since) + "</h2>\n";
    if (rows.empty()) {
        page += "    <div>No update files offered</div>\n";
    } else {
        page += "    <table>\n";
        for (std::size_t i = 0; i < rows.size() && i < kMostRows; ++i) {
            page += "      <tr><td>" + Escaped(rows[i].entry->name) + "</td><td>"
                + SizeText(rows[i].entry->sizeBytes) + "</td><td>"
                + Plural(rows[i].downloads, "download", "downloads") + "</td></tr>\n";
        }
        page += "    </table>\n";
        // With seven files the table holds five and this line says "and 2 more files". The check
        // also keeps the unsigned subtraction from wrapping when there are fewer rows than
        // kMostRows.
        if (rows.size() > kMostRows) {
            page += "    <div>and " + Plural(rows.size() - kMostRows, "more file", "more files")
                + "</div>\n";
        }
    }
    // These totals come from the snapshot's own counters, not from adding up the rows, so they do
    // not depend on which files are listed above.
    page += "    <div class=\"sum\">"
        + Plural(stats.updateDownloads, "update download", "update downloads") + " ("
        + SizeText(stats.updateBytes) + " sent), "
        + Plural(stats.resolverLookups, "video address", "video addresses")
        + " looked up</div>\n  </section>\n";
    page += kTail;
    return page;
}

} // namespace server
