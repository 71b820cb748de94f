#pragma once

namespace platform {

enum class Key { Enter, Delete };

// Whether a key is down at this moment, whatever key an event names.
class KeyState {
public:
    virtual ~KeyState() = default;
    virtual bool IsKeyDown(Key key) const = 0;
};

} // namespace platform
