/*
 * Builds the environment handed to started programs. NoteUserEnvironment stores the user's values
 * under a mutex; each ChildEnvironment then copies the current environment, leaving out the noted
 * variables and appending them with their stored values.
 */
#include "platform/linux/ChildEnvironment.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

extern char** environ;

namespace platform {
namespace {

struct Noted {
    const char* name;
    std::optional<std::string> value; // none: the user had not set it
};

std::mutex noteMutex;
// Empty until the first note, which differs from a note whose variables were all unset.
std::optional<std::vector<Noted>> note; // under noteMutex

bool IsOwn(std::string_view entry)
{
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const char* own : kOwnEnvironment) {
        if (name == own) {
            return true;
        }
    }
    return false;
}

} // namespace

void NoteUserEnvironment()
{
    std::vector<Noted> noted;
    for (const char* name : kOwnEnvironment) {
        const char* value = std::getenv(name);
        // Copied, since a later change to the environment may invalidate getenv's pointer.
        noted.push_back({ name, value ? std::optional<std::string>(value) : std::nullopt });
    }
    const std::lock_guard lock(noteMutex);
    note = std::move(noted);
}

ChildEnvironment::ChildEnvironment()
{
    const std::lock_guard lock(noteMutex);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!note || !IsOwn(*entry)) {
            entries_.emplace_back(*entry);
        }
    }
    if (note) {
        for (const Noted& noted : *note) {
            if (noted.value) {
                entries_.push_back(std::string(noted.name) + "=" + *noted.value);
            }
        }
    }
    // Only once entries_ is complete: growing it could move the strings and leave these pointers
    // dangling.
    for (std::string& entry : entries_) {
        pointers_.push_back(entry.data());
    }
    // The null pointer marks the end of the array.
    pointers_.push_back(nullptr);
}

} // namespace platform
