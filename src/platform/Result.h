#pragma once

#include <string>
#include <utility>

namespace platform {

// The outcome of an operation that can fail: success, or failure with the text the user is
// shown (the system's text, as the operation words it). Marked so that a caller cannot drop a
// failure without saying so.
class [[nodiscard]] Result {
public:
    Result() = default; // success
    static Result Success() { return {}; }
    static Result Failure(std::string error)
    {
        Result failed;
        failed.failed_ = true;
        failed.error_ = std::move(error);
        return failed;
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Why it failed; "" on success.
    const std::string& error() const { return error_; }

private:
    bool failed_ = false;
    std::string error_;
};

} // namespace platform
