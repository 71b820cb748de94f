#pragma once

#include "app/Hauptform.h"
#include "catalogue/Extern.h"
#include "downloads/Process.h"
#include "options/Optionen.h"
#include "recording/Aufnahme.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class SingleInstance;
}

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

// True when this copy may run; a second copy ends at once and silently.
bool TakeInstanceLock(platform::SingleInstance& lock);

} // namespace app
