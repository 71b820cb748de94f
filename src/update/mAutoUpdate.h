#pragma once

#include <functional>
#include <optional>
#include <string>

namespace app {
class LanguageLines;
class SettingsLines;
} // namespace app

namespace platform {
class Clock;
class Dialogs;
class Files;
class UpdateSystem;
} // namespace platform

namespace update {

// The fixed paths on the update server and the fixed names in the program folder.
inline constexpr const char* kUpdatePath = "/download/autoupdate/";
inline constexpr const char* kListRequest = "/download/autoupdate/files.php";
inline constexpr const char* kListFile = "update.txt";
inline constexpr const char* kExecutable = "Zintaro";
inline constexpr const char* kNewExecutable = "Zintaro.ex_";
inline constexpr const char* kSwapScript = "update.sh";
// The signing time of the newest update list accepted so far: a list signed earlier is an old
// one served again, and would take the program back to older signed files.
inline constexpr const char* kListDateFile = "update.state";

// The main window's side of a check: the update screen and the close that hands over to the
// swap script.
class UpdateScreen {
public:
    virtual ~UpdateScreen() = default;
    virtual void ShowUpdateScreen(const std::string& status) = 0;
    virtual void ShowUpdateStatus(const std::string& status) = 0;
    virtual void RestoreFromUpdate() = 0;
    virtual void CloseForSwap() = 0;
};

struct AutoUpdateContext {
    app::SettingsLines& settings;
    const app::LanguageLines& language;
    platform::Clock& clock;
    platform::Dialogs& dialogs;
    platform::Files& files;
    platform::UpdateSystem& system;
    UpdateScreen& screen;
    std::string programFolder; // ends with the separator; where fetched files go
    std::string serverBase; // scheme and host, no trailing "/"
    // A package's install: the shipped files, compared when the program folder holds no copy
    // of its own, and the executable's folder, which only the package manager updates. Empty:
    // everything lies in the program folder.
    std::string shippedFolder = {};
    std::string executableFolder = {};
};

enum class CheckKind { Automatic, Manual };

// The update check: keeps the program folder's files equal to the server's, each fetched file
// accepted only with a good signature, and hands a new executable to the swap script.
// UI thread; the transfers run aside through RunAside.
class AutoUpdate {
public:
    explicit AutoUpdate(AutoUpdateContext context);

    // Returns when the check is over; when the executable is being replaced, the main window
    // has been asked to close by then. A call while a check runs does nothing.
    void CheckForUpdate(CheckKind kind);
    bool Checking() const { return checking_; }
    // The program is closing: the running transfer ends at once and the check returns without
    // a word and without fetching more. Later checks of this run fetch nothing.
    void Abandon();

    // Ends the first child process of this program with that executable name.
    bool KillFirstProcess(const std::string& name);

    // Runs work away from the UI thread and returns once it is done, the windows painting
    // meanwhile; false (work not run) when that is refused. Unset: the work runs at once.
    std::function<bool(std::function<void()>)> RunAside;
    // true when a check begins, false when it ends: timer ticks and outside calls wait
    // meanwhile.
    std::function<void(bool)> Hold;

private:
    enum class Fetched { Accepted, Rejected, Failed };
    void Check(CheckKind kind);
    // A file of the server into target, through a part file beside it; target is replaced only
    // once the whole file and its signature arrived and the signature is good.
    // The signature must be good for `name`, the listed name; a listed size that is a number
    // must be the fetched file's, so that an older signed file cannot stand in for this list's.
    Fetched FetchVerified(const std::string& address, const std::string& target,
        const std::string& name, std::optional<int> listedSize);
    // The list in listPath when its signature is good and it is no older than the newest one
    // accepted, which it then becomes; nothing otherwise.
    std::optional<std::string> AcceptList(const std::string& listPath);
    bool Aside(const std::function<void()>& work);
    std::string InFolder(const std::string& name) const { return context_.programFolder + name; }
    // The package manager updates the executable and the swap script has nothing to swap.
    bool PackagedProgram() const { return !context_.executableFolder.empty(); }
    // The file a listed name is compared with: the fetched copy, else the shipped one.
    std::string Compared(const std::string& name) const;

    AutoUpdateContext context_;
    bool checking_ = false;
    bool abandoned_ = false;
};

} // namespace update
