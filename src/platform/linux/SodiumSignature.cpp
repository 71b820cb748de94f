#include "platform/linux/SodiumSignature.h"

#include "SodiumUpdateKey.h" // generated from ZINTARO_UPDATE_PUBLIC_KEY at configure time

namespace platform {

SodiumSignature::SodiumSignature()
    : publicKey_(sodium::kUpdatePublicKey)
    , hasKey_(sodium::kHasUpdateKey)
{
}

SodiumSignature::SodiumSignature(const sodium::PublicKey& publicKey)
    : publicKey_(publicKey)
{
}

bool SodiumSignature::Verify(const std::string& filePath)
{
    if (!hasKey_) {
        return false;
    }
    return sodium::VerifyFile(filePath, filePath + ".sig", publicKey_) == sodium::Verdict::Good;
}

} // namespace platform
