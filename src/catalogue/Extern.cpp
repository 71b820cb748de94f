#include "catalogue/Extern.h"

#include "platform/Browser.h"

namespace catalogue {

TForm2::TForm2(ui::TextMetrics& metrics, platform::Browser& browser)
    : ui::Form("TForm2", "Form2", 408, 300, metrics)
    , browser_(browser)
{
    SetFrame(true, false);
    SetToolWindow(true);
    SetStayOnTop(true);
    // Measured outside: what the frame leaves is the player's.
    SetOuterSize(408, 300, 400, 300);
    OnCloseQuery = [this] {
        FormClose();
        return true;
    };
    browser_.OnDocumentComplete = [this] { ExternalStreamDocumentComplete(); };
}

TForm2::~TForm2()
{
    browser_.OnDocumentComplete = nullptr;
}

void TForm2::FormResize()
{
    ExternalStream.SetBounds(0, 0, Width(), Height());
}

void TForm2::FormClose()
{
    browser_.Navigate("about:blank");
    if (OnPlaybackReturns) {
        OnPlaybackReturns();
    }
}

void TForm2::ExternalStreamDocumentComplete()
{
    // Each write by itself: a document without a body refuses them, and the rest still go.
    browser_.SetBodyStyle("overflowX", "hidden");
    browser_.SetBodyStyle("overflowY", "hidden");
    browser_.SetBodyStyle("borderstyle", "none");
}

} // namespace catalogue
