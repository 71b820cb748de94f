// The download list (GetFileList.tdl): any file loads as whole entries, one row each, and the
// list the window saves loads again as the same entries.
#include "base/LanguageLines.h"
#include "downloads/Process.h"
#include "fakes/FakeSeams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const std::string kFolder = "/prog/";

struct Window {
    fakes::FakeSeams seams;
    app::LanguageLines language;
    downloads::TForm6 form {
        { seams.metrics, seams.files, seams.dialogs, seams.shell, seams.keys, language }, kFolder
    };
};

// Every row is an entry of two lines, named by its name line, in " In Queue..." at load.
void CheckRows(const downloads::TForm6& form)
{
    const app::Lines& lines = form.DownloadLines;
    if (lines.size() % 2 != 0 || static_cast<std::size_t>(form.Namelist.Count()) * 2 != lines.size()
        || form.Statuslist.Count() != form.Namelist.Count()) {
        std::abort();
    }
    for (int row = 0; row < form.Namelist.Count(); ++row) {
        const std::string& nameLine = lines[static_cast<std::size_t>(row) * 2];
        if (nameLine.empty() || form.Namelist.Item(row) != nameLine.substr(1)
            || form.Statuslist.Item(row) != downloads::kInQueue) {
            std::abort();
        }
        (void)form.AddressOf(row);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16) {
        return 0;
    }
    const std::string path = kFolder + std::string(downloads::kDownloadListName);
    Window first;
    first.seams.files.files[path] = std::string(reinterpret_cast<const char*>(data), size);
    first.form.LoadDownloadlist();
    CheckRows(first.form);
    first.form.SaveDownloadList();

    Window second;
    second.seams.files.files[path] = first.seams.files.files[path];
    second.form.LoadDownloadlist();
    CheckRows(second.form);
    if (second.form.DownloadLines != first.form.DownloadLines) {
        std::abort();
    }
    // Removing the first entry leaves the others as they were, in the file too.
    if (second.form.Namelist.Count() > 0) {
        second.form.RemoveEntry(0);
        Window third;
        third.seams.files.files[path] = second.seams.files.files[path];
        third.form.LoadDownloadlist();
        if (third.form.DownloadLines
            != app::Lines(first.form.DownloadLines.begin() + 2, first.form.DownloadLines.end())) {
            std::abort();
        }
    }
    return 0;
}
