#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Authenticity of fetched update files: detached signatures in path + ".sig", checked against
// the public key the build carries.
class Signature {
public:
    virtual ~Signature() = default;
    // False for a build without a key: it can check nothing.
    virtual bool HasKey() const = 0;
    // True only when the file's signature is good for these bytes under `name`, the file's path
    // in the update folder ("/" between the parts).
    virtual bool Verify(const std::string& filePath, const std::string& name) = 0;
    // The time the update list was signed (seconds since 1970 UTC) when its signature is good;
    // nothing otherwise.
    virtual std::optional<std::int64_t> VerifyList(const std::string& listPath) = 0;
};

} // namespace platform
