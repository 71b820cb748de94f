/*
 * Turns the program's arguments into a CommandLine and supplies the help and listen-address texts.
 * ParseCommandLine walks the arguments once, separates each option from its value and leaves
 * addresses to ParseListen and numbers to ParseNumber. The first error or help request ends the
 * walk, and the action in the result tells the caller which it was. An option given twice keeps
 * its last value.
 */
#include "Options.h"

#include <charconv>
#include <string_view>

namespace server {

namespace {

// The whole text must be one number within the inclusive limits. from_chars skips no blanks and
// takes no plus sign, and the test of stop refuses a rest, as in "80x".
std::optional<long> ParseNumber(std::string_view text, long lowest, long highest)
{
    long value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// Writes to settings only after host and port have both passed, so a refused address leaves them
// unchanged.
bool ParseListen(std::string_view text, ServerSettings& settings)
{
    // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:8377"
    // splits into "[::1]" and "8377".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view host = text.substr(0, colon);
    // The host is stored without its brackets; ListenText puts them back for display.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return false; // an IPv6 host needs its brackets
    }
    const auto port = ParseNumber(text.substr(colon + 1), 0, 65535);
    if (host.empty() || !port) {
        return false;
    }
    settings.host = std::string(host);
    settings.port = static_cast<int>(*port);
    return true;
}

} // namespace

std::string UsageText()
{
    // The defaults named here are plain text; the values in force are the initializers of
    // ServerSettings, so change both together.
    return "usage: zintaro-server [--listen HOST:PORT] [--update-dir DIR] [--resolver-map FILE]\n"
           "                      [--yt-dlp PATH] [--resolver-timeout SECONDS]\n"
           "\n"
           "  --listen HOST:PORT          address to serve on (default 127.0.0.1:8377; port 0 "
           "picks\n"
           "                              a free one); the first output line names it\n"
           "  --update-dir DIR            folder offered to the updater (default: none, an empty "
           "list)\n"
           "  --resolver-map FILE         page address, TAB, file address per line; re-read on "
           "change\n"
           "  --yt-dlp PATH               yt-dlp to resolve with (default: yt-dlp on PATH, if "
           "any)\n"
           "  --resolver-timeout SECONDS  time limit of one yt-dlp run (default 30)\n";
}

std::string ListenText(const std::string& host, int port)
{
    const bool bracket = host.find(':') != std::string::npos;
    return (bracket ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine result;
    // Returns a copy of the result, so a caller can refuse and return in one statement.
    auto refuse = [&result](std::string message) {
        result.action = CommandLine::Action::Refuse;
        result.error = std::move(message);
        return result;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Only the first equals sign splits: "--update-dir=/a=b" yields the value "/a=b".
        if (const auto equals = name.find('=');
            name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "--help" || name == "-h") {
            result.action = CommandLine::Action::ShowHelp;
            return result;
        }
        // Every name let through here needs its own branch below, because the final else treats
        // whatever remains as --resolver-timeout.
        if (name != "--listen" && name != "--update-dir" && name != "--resolver-map"
            && name != "--yt-dlp" && name != "--resolver-timeout") {
            return refuse("unknown argument: " + arguments[i]);
        }
        if (!value) {
            if (i + 1 == arguments.size()) {
                return refuse(name + " needs a value");
            }
            // The next argument is taken as the value even if it looks like an option, and
            // advancing i keeps the loop from reading it again as a name.
            value = arguments[++i];
        }
        // Catches "--listen=" as well as an empty separate argument.
        if (value->empty()) {
            return refuse(name + " needs a value");
        }

        if (name == "--listen") {
            if (!ParseListen(*value, result.settings)) {
                return refuse("--listen takes HOST:PORT, not " + *value);
            }
        } else if (name == "--update-dir") {
            result.settings.updateDir = *value;
        } else if (name == "--resolver-map") {
            result.settings.resolverMap = *value;
        } else if (name == "--yt-dlp") {
            result.settings.ytDlp = *value;
        } else {
            const auto seconds = ParseNumber(*value, 1, 3600);
            if (!seconds) {
                return refuse(
                    "--resolver-timeout takes whole seconds from 1 to 3600, not " + *value);
            }
            result.settings.resolverTimeout = std::chrono::seconds(*seconds);
        }
    }
    result.action = CommandLine::Action::Run;
    return result;
}

} // namespace server
