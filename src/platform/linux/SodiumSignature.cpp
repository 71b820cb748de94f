/*
 * Answers whether a file or the update list carries a good signature, by handing its path, the
 * same path with ".sig" added and the held key to the sodium functions; without a key both checks
 * refuse before reading anything.
 */
#include "platform/linux/SodiumSignature.h"

#include "SodiumUpdateKey.h" // generated from ZINTARO_UPDATE_PUBLIC_KEY at configure time

namespace platform {

SodiumSignature::SodiumSignature()
    : publicKey_(sodium::kUpdatePublicKey)
    , hasKey_(sodium::kHasUpdateKey)
{
}

// hasKey_ keeps its default of true here.
SodiumSignature::SodiumSignature(const sodium::PublicKey& publicKey)
    : publicKey_(publicKey)
{
}

bool SodiumSignature::Verify(const std::string& filePath, const std::string& name)
{
    return hasKey_
        && sodium::VerifyFile(filePath, name, filePath + ".sig", publicKey_)
        == sodium::Verdict::Good;
}

std::optional<std::int64_t> SodiumSignature::VerifyList(const std::string& listPath)
{
    std::int64_t signedAt = 0;
    if (!hasKey_
        || sodium::VerifyList(listPath, listPath + ".sig", publicKey_, signedAt)
            != sodium::Verdict::Good) {
        return std::nullopt;
    }
    return signedAt;
}

} // namespace platform
