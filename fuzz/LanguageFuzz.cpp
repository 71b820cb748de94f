// Language files: any .tlf loads, and every text the program asks for is a usable one: no
// control character but the tab, and a message never empty where the shipped English has one.
#include "base/LanguageLines.h"
#include "fakes/FakeSeams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool HasControlCharacter(const std::string& text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16) {
        return 0;
    }
    fakes::FakeFiles files;
    files.files["/prog/Deutsch.tlf"] = std::string(reinterpret_cast<const char*>(data), size);
    app::LanguageLines language;
    language.Load(files, "/prog/", "deutsch");

    const app::Lines& shipped = app::LanguageLines::ShippedEnglish();
    const std::string designDefault = "Caption";
    for (int n = -1; n <= app::LanguageLines::kTableLines + 1; ++n) {
        const std::string& caption = language.Text(n, designDefault);
        const std::string& message = language.Text(n);
        if (HasControlCharacter(caption) || HasControlCharacter(message)) {
            std::abort();
        }
        const bool shippedHasIt = n >= 0 && static_cast<std::size_t>(n) < shipped.size();
        if (message.empty() && shippedHasIt && !shipped[static_cast<std::size_t>(n)].empty()) {
            std::abort();
        }
        if (!shippedHasIt && static_cast<std::size_t>(n) >= language.All().size()
            && caption != designDefault) {
            std::abort();
        }
    }
    return 0;
}
