#pragma once

#include <string>

namespace platform {

struct InstanceLock {
    enum class State {
        Acquired, // this process holds the lock now
        HeldElsewhere, // another copy holds it
        Failed, // the lock could not be taken either way; error says why
    };
    State state = State::Failed;
    std::string error; // the system's text, with the lock file's path, when Failed
};

// A lock named across the user's session, held until the object goes away.
class SingleInstance {
public:
    virtual ~SingleInstance() = default;
    [[nodiscard]] virtual InstanceLock Acquire(const std::string& name) = 0;
};

} // namespace platform
