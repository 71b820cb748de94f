#pragma once

#include "fakes/FakeSeams.h"
#include "platform/UpdateSystem.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fakes {

// An update server and the system side over FakeFiles. A file counts as signed when its ".sig"
// holds "sig:" followed by its bytes.
class FakeUpdateSystem final : public platform::UpdateSystem {
public:
    explicit FakeUpdateSystem(FakeFiles& files)
        : files_(files)
    {
    }

    static std::string SignatureOf(const std::string& bytes) { return "sig:" + bytes; }
    // Offers a file with a good signature.
    void Offer(const std::string& address, const std::string& bytes)
    {
        server[address] = bytes;
        server[address + ".sig"] = SignatureOf(bytes);
    }

    bool Download(const std::string& address, const std::string& targetPath) override
    {
        requests.push_back(address);
        if (onDownload) {
            onDownload(address);
        }
        const auto it = server.find(address);
        if (it == server.end() || stopped) {
            return false;
        }
        files_.files[targetPath] = it->second;
        return true;
    }
    void StopTransfers() override { stopped = true; }
    std::optional<std::uint64_t> FileSize(const std::string& path) override
    {
        const auto it = files_.files.find(path);
        if (it == files_.files.end()) {
            return std::nullopt;
        }
        return it->second.size();
    }
    bool Verify(const std::string& path) override
    {
        const auto file = files_.files.find(path);
        const auto signature = files_.files.find(path + ".sig");
        return file != files_.files.end() && signature != files_.files.end()
            && signature->second == SignatureOf(file->second);
    }
    std::string Replace(const std::string& partPath, const std::string& targetPath) override
    {
        const auto it = files_.files.find(partPath);
        if (it == files_.files.end()) {
            return "No such file or directory";
        }
        files_.files[targetPath] = it->second;
        files_.files.erase(partPath);
        return {};
    }
    std::string StartSwapScript(const std::string& scriptPath, const std::string& folder) override
    {
        started.push_back(scriptPath + " in " + folder);
        return startError;
    }
    bool KillFirstChild(const std::string& name) override
    {
        killed.push_back(name);
        return false;
    }

    std::map<std::string, std::string> server; // address → bytes
    std::vector<std::string> requests;
    bool stopped = false; // StopTransfers was called
    std::vector<std::string> started;
    std::vector<std::string> killed;
    std::string startError;
    std::function<void(const std::string& address)> onDownload;

private:
    FakeFiles& files_;
};

} // namespace fakes
