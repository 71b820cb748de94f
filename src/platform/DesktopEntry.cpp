/*
 * Builds the texts of desktop entries, a MIME package and mimeapps.list as strings; nothing here
 * reads or writes a file. Both entries pass the program path through DesktopExecArgument, so its
 * quoting is decided in one place. WithMimeDefaults instead edits a text it is given, walking it
 * line by line with SplitLines and Trimmed. The functions share no mutable state and need no order
 * of calls.
 */
#include "platform/DesktopEntry.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::string_view kDefaultsGroup = "[Default Applications]";

// Strips the carriage return too, so a header or key from a text with CRLF line ends still
// compares equal.
std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The views point into text, which must outlive them. A final line feed adds no empty line: "a\n"
// gives one line, "a\n\nb" gives three.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

} // namespace

std::string DesktopExecArgument(std::string_view argument)
{
    // Inside double quotes the Exec rules want ", `, $ and \ escaped by a backslash.
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        if (c == '%') {
            quoted += '%'; // not a field code
        }
        quoted += c;
    }
    quoted += '"';
    // Exec is a string value: its backslashes and control characters are escaped once more.
    std::string value;
    // Runs over the finished quoted text, so the backslashes added above are doubled as well: a $
    // comes out as \\$, and one backslash as four.
    for (const char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

std::string AutostartEntry(const std::string& programPath)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zintaro\n"
           "Exec="
        + DesktopExecArgument(programPath)
        + "\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
}

std::string ApplicationEntry(const std::string& programPath)
{
    std::string types = std::string(kPackageMimeType) + ";" + kPlaylistMimeType + ";";
    for (const char* type : kOpenedMimeTypes) {
        types += std::string(type) + ";";
    }
    // The %f is added outside DesktopExecArgument, which would double its percent sign and make it
    // plain text instead of the field code for the opened file.
    return std::string("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Zintaro\n"
                       "Comment=Internet radio, TV and web videos\n"
                       "Icon=zintaro\n"
                       "Categories=AudioVideo;Audio;Video;Player;\n"
                       "Exec=")
        + DesktopExecArgument(programPath) + " %f\n" + "Terminal=false\n" + "MimeType=" + types
        + "\n" + "NoDisplay=false\n";
}

std::string MimePackage()
{
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"")
        + kPackageMimeType
        + "\">\n"
          "    <comment>Zintaro stream package</comment>\n"
          "    <glob pattern=\"*.tsl\"/>\n"
          "  </mime-type>\n"
          "  <mime-type type=\""
        + kPlaylistMimeType
        + "\">\n"
          "    <comment>Zintaro playlist</comment>\n"
          "    <glob pattern=\"*.tpl\"/>\n"
          "  </mime-type>\n"
          "</mime-info>\n";
}

std::string WithMimeDefaults(
    std::string_view text, const std::vector<std::string>& types, std::string_view desktopId)
{
    std::string ours;
    if (!desktopId.empty()) {
        for (const std::string& type : types) {
            ours += type + "=" + std::string(desktopId) + "\n";
        }
    }
    std::string result;
    bool inDefaults = false;
    bool placed = false;
    for (const std::string_view line : SplitLines(text)) {
        const std::string_view trimmed = Trimmed(line);
        // Only the defaults group is edited; the same type listed under another header keeps its
        // line.
        if (trimmed.starts_with('[')) {
            inDefaults = trimmed == kDefaultsGroup;
            result += std::string(line) + "\n";
            // A repeated defaults group gets no second copy of the new lines, but its old lines
            // for these types are still dropped.
            if (inDefaults && !placed) {
                result += ours;
                placed = true;
            }
            continue;
        }
        if (inDefaults) {
            const auto equals = trimmed.find('=');
            const std::string_view key = Trimmed(trimmed.substr(0, equals));
            // Without an equals sign the key is the whole line, so this test keeps a line that
            // merely reads like a type.
            if (equals != std::string_view::npos
                && std::find(types.begin(), types.end(), key) != types.end()) {
                continue;
            }
        }
        // Copies the untrimmed line, so indentation and carriage returns survive; a last line
        // without a line feed gains one.
        result += std::string(line) + "\n";
    }
    // No defaults group was found, so one is appended, after a blank line unless the result is
    // empty.
    if (!placed && !ours.empty()) {
        if (!result.empty()) {
            result += "\n";
        }
        result += std::string(kDefaultsGroup) + "\n" + ours;
    }
    return result;
}

} // namespace platform
