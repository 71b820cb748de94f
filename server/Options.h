#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct ServerSettings {
    std::string host = "127.0.0.1";
    int port = 8377; // 0: any free port, reported on the first output line
    std::optional<std::filesystem::path> updateDir;
    std::optional<std::filesystem::path> resolverMap;
    std::optional<std::string> ytDlp; // as given; otherwise looked up on PATH
    std::chrono::seconds resolverTimeout { 30 };
};

struct CommandLine {
    enum class Action { Run, ShowHelp, Refuse };
    Action action = Action::Refuse;
    ServerSettings settings;
    std::string error; // for Refuse
};

// Options come as "--name VALUE" or "--name=VALUE"; no positional arguments.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();

// "HOST:PORT", with an IPv6 host in brackets.
std::string ListenText(const std::string& host, int port);

} // namespace server
