#include "qtview/WebEngineBrowser.h"

#include "base/WebServices.h"
#include "catalogue/StationRelay.h"
#include "qtview/SkinPalette.h"
#include "qtview/StreamRelay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstring>
#include <unistd.h>

namespace qtview {
namespace {

// The program folder, where the build puts hls.js; generated pages are shown as documents of
// this folder so that the engine lets them play local files.
QUrl ProgramFolderUrl()
{
    return QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

QWebEngineScript MediaPluginScript(const QUrl& hlsScript, const std::string& stationRelay)
{
    QFile file(QStringLiteral(":/zintaro/MediaPlugins.js"));
    file.open(QIODevice::ReadOnly);
    QString source = QString::fromUtf8(file.readAll());
    const QJsonObject config {
        { QStringLiteral("hlsScript"), hlsScript.toString() },
        { QStringLiteral("videoSite"), QString::fromUtf8(app::web::kVideoSiteBase) },
        { QStringLiteral("relay"), QString::fromLatin1(StreamRelay::kScheme) },
        { QStringLiteral("stationRelay"), QString::fromStdString(stationRelay) },
    };
    source.replace(QStringLiteral("/* the browser layer's settings */ {}"),
        QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)));
    QWebEngineScript script;
    script.setName(QStringLiteral("zintaro-media-plugins"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// The style properties the program writes, as the engine's script names them.
QString StyleProperty(const std::string& property)
{
    if (property == "borderstyle") {
        return QStringLiteral("borderStyle");
    }
    return QString::fromStdString(property);
}

QString JsString(const QString& text)
{
    QString out = QStringLiteral("'");
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('\'');
}

} // namespace

QByteArray EngineSwitches(const QByteArray& userSwitches, bool sandboxOff, bool noGpu)
{
    if (!userSwitches.isEmpty()) {
        return userSwitches;
    }
    // Blocks of 4096 frames (about 90 ms) instead of the sound server's 10 ms or so: a player
    // needs no shorter delay, and playing a stream then costs a third less CPU time. The audio
    // service in the browser process saves a process and its hand-overs.
    QByteArray switches = "--audio-buffer-size=4096 --disable-features=AudioServiceOutOfProcess";
    if (sandboxOff) {
        // The zygote exists to start sandboxed renderers; without the sandbox it only costs
        // memory.
        switches += " --no-zygote";
    } else {
        // The second, unsandboxed zygote starts the GPU, network and audio processes, which all
        // run inside the browser process here: idle, it kept some 20 MiB of its own. The rare
        // unsandboxed helper is started directly instead.
        switches += " --no-unsandboxed-zygote";
    }
    if (noGpu) {
        // GL there would be Mesa's software rasteriser, which costs more time and memory than
        // the engine's own software drawing.
        switches += " --disable-gpu";
    }
    return switches;
}

void PrepareWebEngine()
{
    StreamRelay::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        // The engine's sandbox refuses to run as root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // No render node: no graphics device that GL could use.
    const bool noGpu = QDir(QStringLiteral("/dev/dri"))
                           .entryList({ QStringLiteral("renderD*") }, QDir::System)
                           .isEmpty();
    if (noGpu) {
        // The engine's view then composes its pictures without GL as well, and no GL library
        // (Mesa's rasteriser with LLVM: some 25 MiB) is loaded at all.
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
            qputenv("QT_QUICK_BACKEND", "software");
        }
        if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        }
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
        EngineSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
            qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1, noGpu));
}

WebEngineBrowser::WebEngineBrowser(
    const std::string& pageFolder, const std::string& hlsScript, catalogue::StationRelay* stations)
    : view_(std::make_unique<QWebEngineView>())
    , pageFolder_(pageFolder.empty() ? ProgramFolderUrl()
                                     : QUrl::fromLocalFile(QString::fromStdString(pageFolder)))
    , stations_(stations)
{
    QWebEnginePage* page = view_->page();
    relay_ = &StreamRelay::For(*page->profile());
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // Player pages are local documents: they play local files, load hls.js from the program
    // folder, and play remote media (which the engine refuses a local document by default).
    // No foreign script runs in them: the page text holds the address only as an escaped
    // attribute value.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    page->scripts().insert(MediaPluginScript(hlsScript.empty()
            ? pageFolder_.resolved(QUrl(QStringLiteral("hls.min.js")))
            : QUrl::fromLocalFile(QString::fromStdString(hlsScript)),
        stations_ != nullptr ? stations_->BaseAddress() : std::string()));
    page->setBackgroundColor(palette::kBackground);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    QObject::connect(view_.get(), &QWebEngineView::loadFinished, view_.get(), [this](bool) {
        if (OnDocumentComplete) {
            OnDocumentComplete();
        }
    });
}

WebEngineBrowser::~WebEngineBrowser()
{
    // The engine answers every pending script at the page's destruction; by then the objects
    // those answers were meant for may be gone, so they are dropped.
    *alive_ = false;
    view_.reset();
    CloseRelay();
}

QWidget* WebEngineBrowser::Widget() const
{
    return view_.get();
}

void WebEngineBrowser::CloseRelay()
{
    if (relay_ && !relayToken_.isEmpty()) {
        relay_->Close(relayToken_);
    }
    const bool titled = !StreamTitle().empty();
    if (stations_ != nullptr && !relayToken_.isEmpty()) {
        stations_->Close(relayToken_.toStdString());
    }
    relayToken_.clear();
    if (titled && *alive_ && OnStreamTitle) {
        OnStreamTitle();
    }
}

std::string WebEngineBrowser::StreamTitle() const
{
    if (stations_ == nullptr || relayToken_.isEmpty()) {
        return {};
    }
    return stations_->Title(relayToken_.toStdString());
}

void WebEngineBrowser::Navigate(const std::string& address)
{
    // No page from the web gets the relay.
    CloseRelay();
    location_ = address;
    view_->load(QUrl(QString::fromStdString(address)));
}

void WebEngineBrowser::LoadPage(const std::string& pageText)
{
    location_ = "about:blank";
    // The load's own token goes with the document itself, so no other document can hold it.
    CloseRelay();
    QUrl base = pageFolder_;
    if (relay_) {
        relayToken_ = relay_->Open(pageText);
        base.setFragment(relayToken_);
        if (stations_ != nullptr) {
            // The same token: the page knows only the one of its document's address.
            stations_->Open(relayToken_.toStdString(), pageText, [this, alive = alive_] {
                if (*alive && OnStreamTitle) {
                    OnStreamTitle();
                }
            });
        }
    }
    view_->setHtml(QString::fromStdString(pageText), base);
}

std::string WebEngineBrowser::LocationURL() const
{
    return location_;
}

void WebEngineBrowser::SetBodyStyle(const std::string& property, const std::string& value)
{
    view_->page()->runJavaScript(
        QStringLiteral("if (document.body) document.body.style[%1] = %2;")
            .arg(JsString(StyleProperty(property)), JsString(QString::fromStdString(value))));
}

bool WebEngineBrowser::Capture(platform::Picture24& into)
{
    if (!view_->isVisible() || view_->width() <= 0 || view_->height() <= 0) {
        return false;
    }
    const QImage image = view_->grab().toImage().convertToFormat(QImage::Format_RGB888);
    if (image.isNull()) {
        return false;
    }
    into.width = image.width();
    into.height = image.height();
    const auto rowBytes = static_cast<std::size_t>(image.width()) * 3;
    into.pixels.resize(rowBytes * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(into.pixels.data() + rowBytes * static_cast<std::size_t>(y),
            image.constScanLine(y), rowBytes);
    }
    return true;
}

void WebEngineBrowser::Evaluate(const QString& script, std::function<void(const QString&)> callback)
{
    view_->page()->runJavaScript(script, [alive = alive_, callback](const QVariant& result) {
        if (*alive) {
            callback(result.toString());
        }
    });
}

} // namespace qtview
