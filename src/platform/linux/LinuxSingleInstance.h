#pragma once

#include "platform/SingleInstance.h"

namespace platform {

// flock on a lock file in a folder of the user's own; the descriptor is close-on-exec, so
// programs we start never keep the lock alive after we end.
class LinuxSingleInstance : public SingleInstance {
public:
    LinuxSingleInstance() = default;
    ~LinuxSingleInstance() override;
    LinuxSingleInstance(const LinuxSingleInstance&) = delete;
    LinuxSingleInstance& operator=(const LinuxSingleInstance&) = delete;

    InstanceLock Acquire(const std::string& name) override;

private:
    int fd_ = -1;
};

} // namespace platform
