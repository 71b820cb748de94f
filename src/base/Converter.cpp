/*
 * Runs an outside program on the calling thread: it is found, started, registered, polled and
 * reaped, in that order. A failed lookup or start returns before anything is registered; once the
 * loop is left, by the child's end or by Stop, the same reaping and release follow.
 */
#include "base/Converter.h"

#include "platform/ParameterText.h"
#include "platform/ProgramLookup.h"

#include <memory>
#include <optional>
#include <utility>

namespace app {

ConverterEnd RunConverter(const ConverterServices& services, const std::string& windowsName,
    const std::string& parameters, const std::function<ConverterWatch()>& watch,
    std::stop_token stop)
{
    const std::optional<std::string> program = platform::LocateOutsideProgram(
        services.programFolder, windowsName, services.programFiles);
    if (!program) {
        return { ConverterEnd::Way::NotFound, {}, {} };
    }
    platform::StartedChild started
        = services.children.Start(*program, platform::SplitParameterText(parameters));
    if (!started.process) {
        return { ConverterEnd::Way::NotStarted, {}, std::move(started.error) };
    }
    // Shared with the registry: the close may end it from another thread.
    const std::shared_ptr<platform::ChildProcess> child = std::move(started.process);
    const int registered = services.registry.AddChildProcess([child] { child->Kill(); });
    // The way stays Ended unless watch says Stop, so a child killed through the registry shows it
    // only in its child result.
    ConverterEnd end;
    while (!child->HasEnded()) {
        if (watch() == ConverterWatch::Stop) {
            child->Kill();
            end.way = ConverterEnd::Way::Stopped;
            break;
        }
        services.pause.Wait(kConverterWatch, stop);
    }
    end.child = child->Reap();
    services.registry.ChildProcessReaped(registered);
    return end;
}

} // namespace app
