#pragma once

#include "platform/Signature.h"
#include "platform/linux/SodiumSigning.h"

namespace platform {

// Ed25519ph over a file's name and bytes, or over the update list and its signing time, checked
// against the update key the build carries (or, for tests, a key of their own).
class SodiumSignature : public Signature {
public:
    // The build's key; a build without one accepts nothing.
    SodiumSignature();
    explicit SodiumSignature(const sodium::PublicKey& publicKey);

    bool HasKey() const override { return hasKey_; }
    bool Verify(const std::string& filePath, const std::string& name) override;
    std::optional<std::int64_t> VerifyList(const std::string& listPath) override;

private:
    sodium::PublicKey publicKey_;
    bool hasKey_ = true;
};

} // namespace platform
