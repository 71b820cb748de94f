#include "update/mAutoUpdate.h"

#include "app/LanguageLines.h"
#include "app/SettingsLines.h"
#include "app/TextLines.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/UpdateSystem.h"
#include "update/UpdateList.h"

#include <cstdint>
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

} // namespace

AutoUpdate::AutoUpdate(AutoUpdateContext context)
    : context_(std::move(context))
{
}

bool AutoUpdate::KillFirstProcess(const std::string& name)
{
    return context_.system.KillFirstChild(name);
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
    context_.files.RemoveFile(listPath);
    const std::string listAddress = context_.serverBase + kListRequest;
    Aside([&] { (void)context_.system.Download(listAddress, listPath); });
    if (abandoned_) {
        context_.files.RemoveFile(listPath);
        return;
    }
    const platform::FileRead list = context_.files.FileExists(listPath)
        ? context_.files.ReadAll(listPath)
        : platform::FileRead {};
    context_.files.RemoveFile(listPath);
    if (!list.ok) {
        context_.dialogs.ShowMessage(context_.language.Text(14));
        return;
    }
    const app::Lines lines = app::ReadLines(list.data);

    context_.screen.ShowUpdateScreen(context_.language.Text(12));
    bool downloaded = false;
    bool executableAccepted = false;
    bool scriptAccepted = false;
    for (const std::string& line : lines) {
        if (abandoned_) {
            return;
        }
        const ListEntry entry = ParseListLine(line);
        if (LeavesProgramFolder(entry.name)) {
            continue;
        }
        const std::string local = InFolder(entry.name);
        if (const auto localSize = context_.system.FileSize(local)) {
            const auto listed = ParseListedSize(entry.sizeText);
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
                                         InFolder(kNewExecutable))
                    == Fetched::Accepted;
                continue;
            }
        }
        downloaded = true;
        context_.screen.ShowUpdateStatus(context_.language.Text(13) + " " + entry.name);
        const bool accepted
            = FetchVerified(context_.serverBase + kUpdatePath + RequestPathOf(entry.name), local)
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
    if (!executableAccepted) {
        return;
    }
    // An unchanged script was accepted by an earlier check; its signature stayed beside it.
    const std::string script = InFolder(kSwapScript);
    const std::string newExecutable = InFolder(kNewExecutable);
    const bool scriptGood = scriptAccepted || context_.system.Verify(script);
    if (!scriptGood || !context_.files.FileExists(newExecutable)
        || !context_.system.Verify(newExecutable)) {
        return;
    }
    const std::string startError = context_.system.StartSwapScript(script, context_.programFolder);
    if (!startError.empty()) {
        context_.dialogs.ShowMessage(context_.language.Text(220) + script + ": " + startError);
        return;
    }
    context_.screen.CloseForSwap();
}

AutoUpdate::Fetched AutoUpdate::FetchVerified(const std::string& address, const std::string& target)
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
            && context_.system.Verify(part);
    });
    if (!ran || !good) {
        const bool arrived = context_.files.RemoveFile(part);
        context_.files.RemoveFile(partSignature);
        return arrived ? Fetched::Rejected : Fetched::Failed;
    }
    if (!context_.system.Replace(part, target).empty()) {
        context_.files.RemoveFile(part);
        context_.files.RemoveFile(partSignature);
        return Fetched::Failed;
    }
    // Kept beside the file, so that the swap script can be checked again when it is unchanged.
    if (!context_.system.Replace(partSignature, target + ".sig").empty()) {
        context_.files.RemoveFile(partSignature);
    }
    return Fetched::Accepted;
}

} // namespace update
