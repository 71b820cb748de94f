#pragma once

#include <string>

namespace platform {

// Authenticity of a fetched file: a detached signature in filePath + ".sig", checked against
// the public key the build carries.
class Signature {
public:
    virtual ~Signature() = default;
    virtual bool Verify(const std::string& filePath) = 0;
};

} // namespace platform
