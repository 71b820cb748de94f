#pragma once

#include "app/Hauptform.h"
#include "catalogue/Extern.h"
#include "downloads/Process.h"
#include "options/Optionen.h"
#include "platform/SingleInstance.h"
#include "recording/Aufnahme.h"

#include <memory>
#include <string>
#include <vector>

namespace app {

// The five windows, created in their fixed order: the main window first, because the others
// take their texts from its language lines.
// Creating the main window runs its FormCreate before the next window exists.
struct Windows {
    Windows(Seams seams, std::string programFolder, std::vector<std::string> args);

    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<catalogue::TForm2> Form2;
    std::unique_ptr<recording::TForm4> Form4;
    std::unique_ptr<options::TForm5> Form5;
    std::unique_ptr<downloads::TForm6> Form6;
};

inline constexpr const char* kInstanceLockName = "Zintaro";

// Only HeldElsewhere (a second copy) ends the program, at once and silently. When the lock
// could not be taken at all, the program runs and says so: InstanceLockMessage.
[[nodiscard]] platform::InstanceLock TakeInstanceLock(platform::SingleInstance& lock);
// What to tell the user about the lock, or "" when there is nothing to say.
std::string InstanceLockMessage(const platform::InstanceLock& lock);

} // namespace app
