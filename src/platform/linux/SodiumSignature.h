#pragma once

#include "platform/Signature.h"
#include "platform/linux/SodiumSigning.h"

namespace platform {

// Ed25519ph over the file's bytes, checked against the update key the build carries (or, for
// tests, a key of their own).
class SodiumSignature : public Signature {
public:
    // The build's key; a build without one accepts nothing.
    SodiumSignature();
    explicit SodiumSignature(const sodium::PublicKey& publicKey);

    bool Verify(const std::string& filePath) override;

private:
    sodium::PublicKey publicKey_;
    bool hasKey_ = true;
};

} // namespace platform
