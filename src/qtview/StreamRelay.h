#pragma once

#include "catalogue/StreamRelay.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

#include <string>

class QWebEngineProfile;
class QWebEngineUrlRequestJob;

namespace qtview {

// The player pages' way to a stream's HLS data and to the resolver's answer: the program
// fetches them (asynchronously, on the UI thread's event loop) and hands them to the page, so
// that they play whatever headers their servers send. The engine's web security stays on: the
// scheme is local (web pages cannot load from it at all), every load has a token of its own,
// and a load reaches only what catalogue::relay::Sessions gives it.
class StreamRelay final : public QWebEngineUrlSchemeHandler {
public:
    static constexpr const char* kScheme = "zintaro-relay";

    // Makes the scheme known to the engine; before the application object exists.
    static void RegisterScheme();
    // The profile's relay, installed on first use; the profile owns it.
    static StreamRelay& For(QWebEngineProfile& profile);

    // Opens a load of the page text: the token to hand to the page.
    QString Open(const std::string& pageText);
    void Close(const QString& token);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    explicit StreamRelay(QObject* parent);

    void Fetch(QWebEngineUrlRequestJob* job, const QString& token, const std::string& address);
    void Resolve(QWebEngineUrlRequestJob* job, const QString& token, const std::string& address);

    QNetworkAccessManager net_;
    catalogue::relay::Sessions sessions_;
};

} // namespace qtview
