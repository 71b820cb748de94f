#pragma once

#include "platform/FileWriter.h"

namespace platform {

// open(O_CREAT | O_EXCL) under the user's umask, write(2) to the end, fsync at the close.
class LinuxFileWriter final : public FileWriter {
public:
    Created CreateNew(const std::string& path) override;
};

} // namespace platform
