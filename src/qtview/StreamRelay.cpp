#include "qtview/StreamRelay.h"

#include "base/WebServices.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <array>
#include <functional>

namespace qtview {
namespace {

// A playlist, a segment or an answer held whole before it is handed over; a segment of an
// ordinary stream is a few MiB at most.
constexpr qint64 kLargestBody = 128LL * 1024 * 1024;
// No data for this long: the server is taken for gone and the page hears of a failure.
constexpr int kQuietLimitMs = 30000;

QString RelayAddress(const QString& token, const std::string& path)
{
    return QString::fromLatin1(StreamRelay::kScheme) + QStringLiteral("://") + token
        + QString::fromStdString(path);
}

// Answers the job with the body, unless the page has given up on it by now.
void Reply(const QPointer<QWebEngineUrlRequestJob>& job, const QByteArray& type, QByteArray body)
{
    if (!job) {
        return;
    }
    // The engine reads the device on a thread of its own until the job is gone; the job owns it.
    auto* device = new QBuffer(job);
    device->setData(std::move(body));
    device->open(QIODevice::ReadOnly);
    job->reply(type, device);
}

// A GET of address for the job: abandoned when the job goes (the page stopped asking), failed
// when it grows too large or the server falls silent. The whole body goes to answer, with the
// reply for its headers, while the job still waits; any failure fails the job instead.
using Answer = std::function<void(
    const QPointer<QWebEngineUrlRequestJob>&, const QNetworkReply&, const QByteArray&)>;
void Get(QNetworkAccessManager& net, QObject* context, QWebEngineUrlRequestJob* job,
    const QUrl& address, Answer answer)
{
    QNetworkRequest request(address);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kQuietLimitMs);
    const QMap<QByteArray, QByteArray> pageHeaders = job->requestHeaders();
    // The server sees the engine's own agent, and a byte range of a segment as hls.js asks it.
    for (const QByteArray& name : { QByteArray("User-Agent"), QByteArray("Range") }) {
        const auto found = pageHeaders.constFind(name);
        if (found != pageHeaders.constEnd()) {
            request.setRawHeader(name, found.value());
        }
    }
    QNetworkReply* reply = net.get(request);
    QObject::connect(job, &QObject::destroyed, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received) {
        if (received > kLargestBody) {
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, context,
        [reply, pending = QPointer<QWebEngineUrlRequestJob>(job), answer = std::move(answer)] {
            reply->deleteLater();
            if (!pending) {
                return;
            }
            if (reply->error() != QNetworkReply::NoError) {
                pending->fail(QWebEngineUrlRequestJob::RequestFailed);
                return;
            }
            answer(pending, *reply, reply->readAll());
        });
}

} // namespace

void StreamRelay::RegisterScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Local: only local documents, the player pages, may load from it. CORS-enabled: their
    // scripts (hls.js, the page script) may read what it answers.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

StreamRelay& StreamRelay::For(QWebEngineProfile& profile)
{
    if (auto* installed = dynamic_cast<StreamRelay*>(
            const_cast<QWebEngineUrlSchemeHandler*>(profile.urlSchemeHandler(kScheme)))) {
        return *installed;
    }
    auto* relay = new StreamRelay(&profile);
    profile.installUrlSchemeHandler(kScheme, relay);
    return *relay;
}

StreamRelay::StreamRelay(QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , sessions_(app::web::kVideoSiteBase)
{
}

QString StreamRelay::Open(const std::string& pageText)
{
    std::array<quint32, 4> random {};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(random.data()), sizeof(random)).toHex());
    sessions_.Open(token.toStdString(), catalogue::relay::PageSources(pageText));
    return token;
}

void StreamRelay::Close(const QString& token)
{
    sessions_.Close(token.toStdString());
}

void StreamRelay::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const QString token = url.host();
    const QString query = QUrl::fromPercentEncoding(url.query(QUrl::FullyEncoded).toLatin1());
    const std::optional<catalogue::relay::Request> request = job->requestMethod() == "GET"
        ? sessions_.Find(token.toStdString(), url.path().toStdString(), query.toStdString())
        : std::nullopt;
    if (!request) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (request->kind == catalogue::relay::Request::Kind::Resolve) {
        Resolve(job, token, request->address);
    } else {
        Fetch(job, token, request->address);
    }
}

void StreamRelay::Fetch(
    QWebEngineUrlRequestJob* job, const QString& token, const std::string& address)
{
    Get(net_, this, job, QUrl(QString::fromStdString(address)),
        [this, token](const QPointer<QWebEngineUrlRequestJob>& pending, const QNetworkReply& reply,
            const QByteArray& body) {
            // After redirects: the address the playlist's own addresses are relative to.
            const QUrl base = reply.url();
            const std::optional<std::string> playlist = catalogue::relay::RewritePlaylist(
                std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                [&](std::string_view named) -> std::optional<std::string> {
                    const QUrl absolute = base.resolved(QUrl(
                        QString::fromUtf8(named.data(), static_cast<qsizetype>(named.size()))));
                    const std::string path = sessions_.Admit(
                        token.toStdString(), absolute.toString(QUrl::FullyEncoded).toStdString());
                    if (path.empty()) {
                        return std::nullopt;
                    }
                    return RelayAddress(token, path).toStdString();
                });
            if (playlist) {
                Reply(
                    pending, "application/vnd.apple.mpegurl", QByteArray::fromStdString(*playlist));
                return;
            }
            QByteArray type = reply.header(QNetworkRequest::ContentTypeHeader).toByteArray();
            Reply(pending, type.isEmpty() ? QByteArray("application/octet-stream") : type, body);
        });
}

void StreamRelay::Resolve(
    QWebEngineUrlRequestJob* job, const QString& token, const std::string& address)
{
    // The request as the downloads make it: the same encoding of the page address.
    const QUrl request
        = QUrl::fromEncoded(QByteArray::fromStdString(app::ResolverAddress(address)));
    // Only an answer is read: anything else (no server, 503 busy) fails the job and may pass
    // later.
    Get(net_, this, job, request,
        [this, token](const QPointer<QWebEngineUrlRequestJob>& pending, const QNetworkReply&,
            const QByteArray& body) {
            const catalogue::relay::ResolverAnswer answer = catalogue::relay::ReadResolverAnswer(
                std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
            QJsonObject out;
            if (answer.kind == catalogue::relay::ResolverAnswer::Kind::File) {
                out.insert(QStringLiteral("file"), QString::fromStdString(answer.text));
                out.insert(QStringLiteral("relay"),
                    RelayAddress(token, sessions_.Admit(token.toStdString(), answer.text)));
            } else {
                out.insert(QStringLiteral("refusal"), QString::fromStdString(answer.text));
            }
            Reply(pending, "application/json", QJsonDocument(out).toJson(QJsonDocument::Compact));
        });
}

} // namespace qtview
