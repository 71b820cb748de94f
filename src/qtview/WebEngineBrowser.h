#pragma once

#include "platform/Browser.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <string>

class QWebEngineView;
class QWidget;

namespace catalogue {
class StationRelay;
}

namespace qtview {

class StreamRelay;

// The player's browser on Qt WebEngine. The legacy plug-ins that player pages embed are played
// by a page script of this layer through the engine's own media element.
class WebEngineBrowser : public platform::Browser {
public:
    // Pages are documents of pageFolder (ending with "/"), so that they may play local files;
    // hlsScript is the path of hls.js. Both default to the executable's folder. stations: the
    // relay that plays the pages' plain sound streams; without it they play directly.
    explicit WebEngineBrowser(const std::string& pageFolder = {}, const std::string& hlsScript = {},
        catalogue::StationRelay* stations = nullptr);
    ~WebEngineBrowser() override;

    // The widget to place where the form's browser control is.
    QWidget* Widget() const;

    void Navigate(const std::string& address) override;
    void LoadPage(const std::string& pageText) override;
    std::string LocationURL() const override;
    void SetBodyStyle(const std::string& property, const std::string& value) override;
    bool Capture(platform::Picture24& into) override;
    std::string StreamTitle() const override;

    // Runs a script in the current page and hands its result, as text, to the callback.
    void Evaluate(const QString& script, std::function<void(const QString&)> callback);

private:
    // Ends the relay's load of the page shown last.
    void CloseRelay();

    std::unique_ptr<QWebEngineView> view_;
    // The folder whose documents the generated pages are.
    QUrl pageFolder_;
    // Fetches a page's HLS data and resolver answers for it; owned by the engine's profile.
    QPointer<StreamRelay> relay_;
    catalogue::StationRelay* stations_;
    // The relay's token of the page shown now; empty while no generated page shows.
    QString relayToken_;
    // False once the browser is being destroyed: script answers arriving then are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // What the program last loaded: a navigated address, or "about:blank" for a page given as
    // text; empty before anything was loaded.
    std::string location_;
};

// Settings the engine needs before the application object exists: no sandbox when running as
// root (as CI does), shared GL contexts, software drawing on a machine without a graphics
// device, and the engine's switches (EngineSwitches).
void PrepareWebEngine();

// The engine's command-line switches when the user gave none (userSwitches empty; any given
// are kept as they are): the sound is played from the browser process in larger blocks (fewer
// wake-ups of the player's threads), without the sandbox no zygote processes are kept (with it,
// only the sandboxed one), and without a graphics device the engine draws without GL.
QByteArray EngineSwitches(const QByteArray& userSwitches, bool sandboxOff, bool noGpu);

// A script answering, once the page has drawn its first content, the Unix time in milliseconds
// the engine noted for it; empty before.
inline constexpr const char* kFirstPaintQuery
    = "(function () {"
      "  var e = performance.getEntriesByName('first-contentful-paint')[0]"
      "      || performance.getEntriesByName('first-paint')[0];"
      "  return e ? String(Math.round(performance.timeOrigin + e.startTime)) : '';"
      "})()";

} // namespace qtview
