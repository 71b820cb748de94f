#include "base/WebServices.h"
#include "fakes/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

// The shipped packages name the video site exactly as the build setting does, or neither the
// high-quality mode nor the download rule ever applies to their video entries.
TEST(ShippedPackagesTest, VideoEntriesUseTheVideoSiteBaseOfTheBuild)
{
    const std::string base = app::web::kVideoSiteBase;
    const std::string site = base.substr(base.find("://") + 3) + "/";
    int files = 0;
    int videoEntries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZINTARO_SHIPPED_DATA_DIR)) {
        if (entry.path().extension() != ".tsl") {
            continue;
        }
        ++files;
        std::istringstream text(fakes::ReadBytes(entry.path()));
        std::string line;
        while (std::getline(text, line)) {
            if (!line.starts_with("#U=") || line.find("://" + site) == std::string::npos) {
                continue;
            }
            ++videoEntries;
            EXPECT_TRUE(line.substr(3).starts_with(base))
                << entry.path().filename() << ": " << line;
        }
    }
    EXPECT_GT(files, 0);
    EXPECT_GT(videoEntries, 0) << "the shipped packages hold video entries";
}

} // namespace
