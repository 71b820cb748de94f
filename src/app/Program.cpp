#include "app/Program.h"

#include <utility>

namespace app {

Windows::Windows(Seams seams, std::string programFolder, std::vector<std::string> args)
{
    Form1 = std::make_unique<TForm1>(seams, std::move(programFolder), std::move(args));
    Form1->FormCreate();
    Form2 = std::make_unique<catalogue::TForm2>(seams.metrics);
    Form1->SetExternalPlayer(*Form2);
    Form4 = std::make_unique<recording::TForm4>(seams.metrics);
    Form5 = std::make_unique<options::TForm5>(seams.metrics);
    Form6 = std::make_unique<downloads::TForm6>(
        seams.metrics, seams.files, seams.dialogs, Form1->ProgramFolder());
    Form1->SetMenuWindows(*Form4, *Form5, *Form6);
}

platform::InstanceLock TakeInstanceLock(platform::SingleInstance& lock)
{
    return lock.Acquire(kInstanceLockName);
}

std::string InstanceLockMessage(const platform::InstanceLock& lock)
{
    if (lock.state != platform::InstanceLock::State::Failed) {
        return {};
    }
    return "Zintaro cannot make sure that it runs only once (" + lock.error
        + "). It starts anyway; a second copy started meanwhile would run too.";
}

} // namespace app
