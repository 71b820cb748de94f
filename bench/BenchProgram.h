#pragma once

#include "app/Program.h"
#include "app/mainwindow/Hauptform.h"
#include "fakes/FakeSeams.h"
#include "platform/linux/LinuxFiles.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace bench {

// A main window in a temporary program folder on the real file system; the folder goes with it.
class BenchProgram {
public:
    BenchProgram()
    {
        char tmpl[] = "/tmp/zintaro-bench-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            std::exit(2);
        }
        folder_ = std::string(tmpl) + "/";
    }
    ~BenchProgram()
    {
        form_.reset();
        std::filesystem::remove_all(folder_);
    }
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder_ + name;
        // A bench over files that are not there measures nothing.
        if (!files_.WriteAtomically(path, text)) {
            std::exit(2);
        }
        return path;
    }
    // The main window after its creation, over the real files and otherwise fake seams.
    app::TForm1& Create(app::MainWindowPeers peers = {})
    {
        form_.reset(); // before the state it refers to
        state_ = std::make_unique<app::SharedState>(files_, folder_);
        const app::Seams seams { files_, fakes_.clock, fakes_.dialogs, fakes_.metrics, fakes_.shell,
            fakes_.keys, fakes_.browser, fakes_.net, fakes_.children, fakes_.programFiles,
            fakes_.mci, fakes_.autostart, fakes_.associations, fakes_.volume,
            fakes_.externalBrowser };
        app::LoadStartupLines(*state_, seams);
        form_ = std::make_unique<app::TForm1>(
            seams, *state_, folder_, std::vector<std::string> {}, std::move(peers));
        form_->FormCreate();
        return *form_;
    }
    platform::LinuxFiles& Files() { return files_; }
    // The program folder, with its separator at the end.
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    platform::LinuxFiles files_;
    fakes::FakeSeams fakes_;
    std::unique_ptr<app::SharedState> state_;
    std::unique_ptr<app::TForm1> form_;
};

} // namespace bench
