// zintaro-desktop-entry PROGRAM: prints the application entry that starts PROGRAM.
#include "platform/DesktopEntry.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: zintaro-desktop-entry PROGRAM\n", stderr);
        return 2;
    }
    const std::string entry = platform::ApplicationEntry(argv[1]);
    return std::fwrite(entry.data(), 1, entry.size(), stdout) == entry.size() ? 0 : 1;
}
