/*
 * Loads the language file into lines and looks texts up by zero-based number; each Load replaces
 * the former lines.
 */
#include "app/LanguageLines.h"

#include "platform/Files.h"

namespace app {

void LanguageLines::Load(
    platform::Files& files, const std::string& programFolder, const std::string& languageName)
{
    fileName_ = programFolder + languageName + ".tlf";
    platform::FileRead read = files.ReadAll(fileName_);
    lines_ = read.ok ? ReadLines(read.data) : Lines();
}

const std::string& LanguageLines::Text(int n, const std::string& designDefault) const
{
    return n >= 0 && static_cast<std::size_t>(n) < lines_.size()
        ? lines_[static_cast<std::size_t>(n)]
        : designDefault;
}

// The empty string is static because Text returns a reference, which must outlive this call.
const std::string& LanguageLines::Text(int n) const
{
    static const std::string kEmpty;
    return Text(n, kEmpty);
}

} // namespace app
