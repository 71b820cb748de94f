#pragma once

#include "platform/UpdateSystem.h"
#include "platform/linux/CurlDownload.h"
#include "platform/linux/SodiumSignature.h"

#include <atomic>
#include <sys/types.h>

namespace platform {

// The updater's system side: libcurl with short limits, libsodium signatures, rename(2), and
// posix_spawn for the swap script; processes looked up under /proc among this program's own
// children only.
class LinuxUpdateSystem final : public UpdateSystem {
public:
    LinuxUpdateSystem();
    // For tests: a signature key of their own.
    explicit LinuxUpdateSystem(const sodium::PublicKey& publicKey);

    bool Download(const std::string& address, const std::string& targetPath) override;
    void StopTransfers() override;
    std::optional<std::uint64_t> FileSize(const std::string& path) override;
    bool HasKey() const override { return signature_.HasKey(); }
    bool Verify(const std::string& path, const std::string& name) override;
    std::optional<std::int64_t> VerifyList(const std::string& listPath) override;
    Result Replace(const std::string& partPath, const std::string& targetPath) override;
    Result StartSwapScript(const std::string& scriptPath, const std::string& folder) override;
    bool KillFirstChild(const std::string& name) override;

    // The parent of a process, from /proc; -1 when it cannot be read.
    static pid_t ParentOf(pid_t pid);

private:
    CurlDownload net_;
    SodiumSignature signature_;
    std::atomic<bool> stopping_ = false;
};

} // namespace platform
