#pragma once

#include "platform/Autostart.h"
#include "platform/FileAssociations.h"
#include "platform/linux/LinuxFiles.h"

#include <string>
#include <vector>

namespace platform {

// The user's folders of the desktop's own files, by the XDG base directory rules.
struct XdgFolders {
    std::string configHome; // $XDG_CONFIG_HOME, else ~/.config
    std::string dataHome; // $XDG_DATA_HOME, else ~/.local/share
    std::vector<std::string> desktops; // $XDG_CURRENT_DESKTOP, lower case
    // Empty folders when neither the variable nor HOME gives an absolute path.
    static XdgFolders FromEnvironment();
};

// The autostart entry Zintaro.desktop in the user's autostart folder.
class XdgAutostart : public Autostart {
public:
    explicit XdgAutostart(XdgFolders folders);
    Result Enable(const std::string& programPath) override;
    void Disable() override;
    std::string EntryPath() const;

private:
    XdgFolders folders_;
    LinuxFiles files_;
};

// Per user: a MIME package for the two types, one desktop entry, and the defaults of both
// types in mimeapps.list. Files are rewritten only when their content changes.
class XdgFileAssociations : public FileAssociations {
public:
    explicit XdgFileAssociations(XdgFolders folders);
    Result RegisterFileTypes(const std::string& programPath) override;

private:
    XdgFolders folders_;
    LinuxFiles files_;
};

} // namespace platform
