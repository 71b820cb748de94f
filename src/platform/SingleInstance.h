#pragma once

#include <string>

namespace platform {

// A lock named across the user's session, held until the object goes away.
class SingleInstance {
public:
    virtual ~SingleInstance() = default;
    // True when this process now holds the lock; false when another process holds it.
    virtual bool Acquire(const std::string& name) = 0;
};

} // namespace platform
