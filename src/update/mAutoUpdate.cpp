#include "update/mAutoUpdate.h"

#include "base/LanguageLines.h"
#include "base/SettingsLines.h"
#include "base/TextLines.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/UpdateSystem.h"
#include "update/UpdateList.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>

namespace update {
namespace {

// The hidden part file a fetch writes beside its target.
std::string PartPath(const std::string& target)
{
    const auto slash = target.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, nameStart) + "." + target.substr(nameStart) + ".part";
}

// The newest list date kept so far; none (0) when the file is missing or damaged, so that the
// program goes on updating.
std::int64_t ReadListDate(const platform::FileRead& read)
{
    if (!read.ok) {
        return 0;
    }
    std::string_view text = read.data;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    std::int64_t date = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), date);
    return error == std::errc() && end == text.data() + text.size() && date > 0 ? date : 0;
}

// The updater's own files in the program folder are never taken from a list.
bool IsUpdaterFile(const std::string& name)
{
    return name == kListFile || name == std::string(kListFile) + ".sig" || name == kListDateFile;
}

} // namespace

AutoUpdate::AutoUpdate(AutoUpdateContext context)
    : context_(std::move(context))
{
    // Made at start-up, before any check: a kill during an earlier write of the list date can
    // have left its temporary file.
    context_.files.RemoveWriteLeftovers(InFolder(kListDateFile));
}

bool AutoUpdate::KillFirstProcess(const std::string& name)
{
    return context_.system.KillFirstChild(name);
}

std::string AutoUpdate::Compared(const std::string& name) const
{
    const std::string own = InFolder(name);
    if (context_.shippedFolder.empty() || context_.system.FileSize(own)) {
        return own;
    }
    return context_.shippedFolder + name;
}

void AutoUpdate::CheckForUpdate(CheckKind kind)
{
    if (checking_) {
        return;
    }
    checking_ = true;
    if (Hold) {
        Hold(true);
    }
    Check(kind);
    context_.screen.RestoreFromUpdate();
    checking_ = false;
    if (Hold) {
        Hold(false);
    }
}

void AutoUpdate::Abandon()
{
    abandoned_ = true;
    context_.system.StopTransfers();
}

bool AutoUpdate::Aside(const std::function<void()>& work)
{
    if (!RunAside) {
        work();
        return true;
    }
    return RunAside(work);
}

void AutoUpdate::Check(CheckKind kind)
{
    if (abandoned_) {
        return;
    }
    // Without a key every file would be refused: say so rather than fetch in vain.
    if (!context_.system.HasKey()) {
        if (kind == CheckKind::Manual) {
            context_.dialogs.ShowMessage(
                context_.language.Text(222, "Updates are switched off in this build."));
        }
        return;
    }
    const std::string stampError = context_.settings.SetLine(
        app::SettingsLines::kUpdateSearch, "UPDATESEARCH=" + context_.clock.DateText());
    if (!stampError.empty()) {
        context_.dialogs.ShowMessage(stampError);
        return;
    }
    KillFirstProcess("FFMPEG.exe");
    KillFirstProcess("Convert.exe");

    // A list left by an earlier run must not pass for this one's.
    const std::string listPath = InFolder(kListFile);
    const std::string listSignature = listPath + ".sig";
    context_.files.RemoveFile(listPath);
    context_.files.RemoveFile(listSignature);
    const std::string listAddress = context_.serverBase + kListRequest;
    Aside([&] {
        (void)(context_.system.Download(listAddress, listPath)
            && context_.system.Download(listAddress + ".sig", listSignature));
    });
    const std::optional<std::string> list = abandoned_ ? std::nullopt : AcceptList(listPath);
    context_.files.RemoveFile(listPath);
    context_.files.RemoveFile(listSignature);
    if (abandoned_) {
        return;
    }
    if (!list) {
        context_.dialogs.ShowMessage(context_.language.Text(14));
        return;
    }
    const app::Lines lines = app::ReadLines(*list);

    context_.screen.ShowUpdateScreen(context_.language.Text(12));
    bool downloaded = false;
    bool executableAccepted = false;
    bool scriptAccepted = false;
    bool programChanged = false;
    for (const std::string& line : lines) {
        if (abandoned_) {
            return;
        }
        const ListEntry entry = ParseListLine(line);
        if (LeavesProgramFolder(entry.name) || IsUpdaterFile(entry.name)) {
            continue;
        }
        const auto listed = ParseListedSize(entry.sizeText);
        if (PackagedProgram() && (entry.name == kSwapScript || entry.name == kNewExecutable)) {
            continue;
        }
        if (PackagedProgram() && entry.name == kExecutable) {
            // Data files only: the program itself is the package manager's.
            const auto size = context_.system.FileSize(context_.executableFolder + kExecutable);
            if (size && listed
                && static_cast<std::int64_t>(*listed) != static_cast<std::int64_t>(*size)) {
                programChanged = downloaded = true;
            }
            continue;
        }
        const std::string local = InFolder(entry.name);
        if (const auto localSize = context_.system.FileSize(Compared(entry.name))) {
            if (!listed) {
                context_.dialogs.ShowMessage(SizeConversionError(entry.sizeText));
                return;
            }
            if (static_cast<std::int64_t>(*listed) == static_cast<std::int64_t>(*localSize)) {
                continue;
            }
            if (entry.name == kExecutable) {
                // Set before the fetch: a rejected file is still no "nothing to fetch".
                downloaded = true;
                executableAccepted = FetchVerified(context_.serverBase + kUpdatePath + kExecutable,
                                         InFolder(kNewExecutable), kExecutable, listed)
                    == Fetched::Accepted;
                continue;
            }
        }
        downloaded = true;
        context_.screen.ShowUpdateStatus(context_.language.Text(13) + " " + entry.name);
        const bool accepted
            = FetchVerified(context_.serverBase + kUpdatePath + RequestPathOf(entry.name), local,
                  entry.name, listed)
            == Fetched::Accepted;
        if (accepted && entry.name == kSwapScript) {
            scriptAccepted = true;
        }
    }

    if (abandoned_) {
        return;
    }
    if (kind == CheckKind::Manual && !downloaded) {
        context_.dialogs.ShowMessage(context_.language.Text(7));
    }
    if (programChanged) {
        context_.dialogs.ShowMessage(context_.language.Text(248,
            "A new version of the program is out. Program updates come from the package "
            "manager."));
    }
    if (!executableAccepted) {
        return;
    }
    // An unchanged script was accepted by an earlier check; its signature stayed beside it.
    const std::string script = InFolder(kSwapScript);
    const std::string newExecutable = InFolder(kNewExecutable);
    const bool scriptGood = scriptAccepted || context_.system.Verify(script, kSwapScript);
    if (!scriptGood || !context_.files.FileExists(newExecutable)
        || !context_.system.Verify(newExecutable, kExecutable)) {
        return;
    }
    const platform::Result started
        = context_.system.StartSwapScript(script, context_.programFolder);
    if (!started) {
        context_.dialogs.ShowMessage(context_.language.Text(220) + script + ": " + started.error());
        return;
    }
    context_.screen.CloseForSwap();
}

std::optional<std::string> AutoUpdate::AcceptList(const std::string& listPath)
{
    if (!context_.files.FileExists(listPath)) {
        return std::nullopt;
    }
    const auto signedAt = context_.system.VerifyList(listPath);
    if (!signedAt) {
        return std::nullopt;
    }
    const std::string datePath = InFolder(kListDateFile);
    const std::int64_t newest = ReadListDate(context_.files.ReadAll(datePath));
    if (*signedAt < newest) {
        return std::nullopt;
    }
    platform::FileRead list = context_.files.ReadAll(listPath);
    if (!list.ok) {
        return std::nullopt;
    }
    if (*signedAt > newest) {
        // Not kept (a full disk, a read-only folder): this list still serves, and the next
        // check tries to keep its date again.
        (void)context_.files.WriteAtomically(datePath, std::to_string(*signedAt) + "\r\n");
    }
    return std::move(list.data);
}

AutoUpdate::Fetched AutoUpdate::FetchVerified(const std::string& address, const std::string& target,
    const std::string& name, std::optional<int> listedSize)
{
    // The folder itself (a line without a name) is no file to fetch.
    if (target.empty() || target.back() == '/') {
        return Fetched::Failed;
    }
    const std::string part = PartPath(target);
    const std::string partSignature = part + ".sig";
    context_.files.RemoveFile(part);
    context_.files.RemoveFile(partSignature);
    bool good = false;
    const bool ran = Aside([&] {
        good = context_.system.Download(address, part)
            && context_.system.Download(address + ".sig", partSignature)
            && (!listedSize
                || context_.system.FileSize(part) == static_cast<std::uint64_t>(*listedSize))
            && context_.system.Verify(part, name);
    });
    if (!ran || !good) {
        const bool arrived = context_.files.RemoveFile(part);
        context_.files.RemoveFile(partSignature);
        return arrived ? Fetched::Rejected : Fetched::Failed;
    }
    if (!context_.system.Replace(part, target)) {
        context_.files.RemoveFile(part);
        context_.files.RemoveFile(partSignature);
        return Fetched::Failed;
    }
    // Kept beside the file, so that the swap script can be checked again when it is unchanged.
    if (!context_.system.Replace(partSignature, target + ".sig")) {
        context_.files.RemoveFile(partSignature);
    }
    return Fetched::Accepted;
}

} // namespace update
