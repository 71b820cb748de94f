// The download list (GetFileList.tdl): any file loads as whole entries, one row each, and the
// list the queue saves loads again as the same entries.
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
    downloads::Queue queue { { seams.files, seams.dialogs, language }, kFolder };
    downloads::TForm6 form { { seams.metrics, seams.dialogs, seams.shell, seams.keys, language },
        queue };
};

// Every row is an entry of two lines, named by its name line, in " In Queue..." at load; the
// window's columns show the same rows.
void CheckRows(const Window& window)
{
    const downloads::Queue& queue = window.queue;
    const downloads::TForm6& form = window.form;
    const app::Lines& lines = queue.DownloadLines;
    if (lines.size() % 2 != 0 || static_cast<std::size_t>(queue.Count()) * 2 != lines.size()
        || form.Namelist.Count() != queue.Count() || form.Statuslist.Count() != queue.Count()) {
        std::abort();
    }
    for (int row = 0; row < queue.Count(); ++row) {
        const std::string& nameLine = lines[static_cast<std::size_t>(row) * 2];
        const std::string& name = queue.Rows()[static_cast<std::size_t>(row)].name;
        if (nameLine.empty() || name != nameLine.substr(1) || form.Namelist.Item(row) != name
            || queue.Status(row) != downloads::kInQueue
            || form.Statuslist.Item(row) != downloads::kInQueue) {
            std::abort();
        }
        (void)queue.AddressOf(row);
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
    first.queue.LoadDownloadlist();
    CheckRows(first);
    first.queue.SaveDownloadList();

    Window second;
    second.seams.files.files[path] = first.seams.files.files[path];
    second.queue.LoadDownloadlist();
    CheckRows(second);
    if (second.queue.DownloadLines != first.queue.DownloadLines) {
        std::abort();
    }
    // Removing the first entry leaves the others as they were, in the file too.
    if (second.queue.Count() > 0) {
        second.queue.RemoveEntry(0);
        Window third;
        third.seams.files.files[path] = second.seams.files.files[path];
        third.queue.LoadDownloadlist();
        if (third.queue.DownloadLines
            != app::Lines(first.queue.DownloadLines.begin() + 2, first.queue.DownloadLines.end())) {
            std::abort();
        }
    }
    return 0;
}
