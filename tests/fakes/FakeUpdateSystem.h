#pragma once

#include "fakes/FakeSeams.h"
#include "platform/UpdateSystem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fakes {

// An update server and the system side over FakeFiles. A file counts as signed for a name when
// its ".sig" holds "sig:", the name, ":" and its bytes; the list counts as signed at a time when
// its ".sig" holds "list:", the time, ":" and its bytes.
class FakeUpdateSystem final : public platform::UpdateSystem {
public:
    explicit FakeUpdateSystem(FakeFiles& files)
        : files_(files)
    {
    }

    static std::string SignatureOf(const std::string& name, const std::string& bytes)
    {
        return "sig:" + name + ":" + bytes;
    }
    static std::string ListSignatureOf(std::int64_t signedAt, const std::string& bytes)
    {
        return "list:" + std::to_string(signedAt) + ":" + bytes;
    }
    // Offers a file with a good signature for the name it has on the server.
    void Offer(const std::string& address, const std::string& bytes)
    {
        server[address] = bytes;
        server[address + ".sig"]
            = SignatureOf(address.substr(address.rfind("autoupdate/") + 11), bytes);
    }
    // Offers the list at address, signed at that time.
    void OfferList(const std::string& address, const std::string& bytes, std::int64_t signedAt = 1)
    {
        server[address] = bytes;
        server[address + ".sig"] = ListSignatureOf(signedAt, bytes);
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
    bool HasKey() const override { return hasKey; }
    bool Verify(const std::string& path, const std::string& name) override
    {
        const auto file = files_.files.find(path);
        const auto signature = files_.files.find(path + ".sig");
        return hasKey && file != files_.files.end() && signature != files_.files.end()
            && signature->second == SignatureOf(name, file->second);
    }
    std::optional<std::int64_t> VerifyList(const std::string& path) override
    {
        const auto file = files_.files.find(path);
        const auto signature = files_.files.find(path + ".sig");
        if (!hasKey || file == files_.files.end() || signature == files_.files.end()
            || !signature->second.starts_with("list:")) {
            return std::nullopt;
        }
        const auto colon = signature->second.find(':', 5);
        if (colon == std::string::npos) {
            return std::nullopt;
        }
        const std::int64_t signedAt = std::stoll(signature->second.substr(5, colon - 5));
        if (signature->second != ListSignatureOf(signedAt, file->second)) {
            return std::nullopt;
        }
        return signedAt;
    }
    platform::Result Replace(const std::string& partPath, const std::string& targetPath) override
    {
        const auto it = files_.files.find(partPath);
        if (it == files_.files.end()) {
            return platform::Result::Failure("No such file or directory");
        }
        files_.files[targetPath] = it->second;
        files_.files.erase(partPath);
        return {};
    }
    platform::Result StartSwapScript(
        const std::string& scriptPath, const std::string& folder) override
    {
        started.push_back(scriptPath + " in " + folder);
        return Outcome(startError);
    }
    bool KillFirstChild(const std::string& name) override
    {
        killed.push_back(name);
        return false;
    }

    // The names fetched from the update folder at base, the list and the signatures aside.
    std::vector<std::string> FetchedFiles(const std::string& base, const std::string& list) const
    {
        std::vector<std::string> names;
        for (const std::string& address : requests) {
            if (address != list && !address.ends_with(".sig")) {
                names.push_back(address.substr(base.size()));
            }
        }
        return names;
    }

    std::map<std::string, std::string> server; // address → bytes
    bool hasKey = true; // the build carries an update key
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
