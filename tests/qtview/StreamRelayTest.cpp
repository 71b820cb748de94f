// The relay with the real engine, headless: a player page reads its stream's playlist, and what
// that names, from a server that sends no cross-origin headers; nothing else, under no other
// token, and no page from the web reaches the relay at all.
#include "catalogue/PlaybackPage.h"
#include "qtview/WebEngineBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Runs the event loop until done() holds; gives up after a minute on a loaded machine.
bool Until(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

QString Script(qtview::WebEngineBrowser& browser, const QString& script)
{
    std::optional<QString> result;
    browser.Evaluate(script, [&result](const QString& answer) { result = answer; });
    return Until([&result] { return result.has_value(); }) ? *result : QStringLiteral("no answer");
}

// What a request of the page for the address the script expression gives gets: "STATUS BODY",
// or "failed" when the engine refuses it.
QString Get(qtview::WebEngineBrowser& browser, const QString& addressExpression)
{
    return Script(browser,
        QStringLiteral("(function () { var x = new XMLHttpRequest();"
                       "  try { x.open('GET', %1, false); x.send(); }"
                       "  catch (e) { return 'failed'; }"
                       "  return x.status + ' ' + x.responseText; })()")
            .arg(addressExpression));
}

QString Quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The relay address of the page's own load for path and, when given, an address as its query.
QString Relay(const QString& path, const QString& address = {})
{
    return QStringLiteral("'zintaro-relay://' + location.hash.slice(1) + %1").arg(Quoted(path))
        + (address.isEmpty()
                ? QString()
                : QStringLiteral(" + '?' + encodeURIComponent(%1)").arg(Quoted(address)));
}

class StreamRelayTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        Write("live.m3u8",
            "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n#EXTINF:2,\r\nseg0.ts\r\n"
            "#EXT-X-ENDLIST\r\n");
        Write("seg0.ts", "segment data");
        Write("secret.txt", "not named by the playlist");
        Write("page.html", "<html><body>a page from the web</body></html>");
        server_.setProgram(QStringLiteral("python3"));
        server_.setArguments({ QStringLiteral(ZINTARO_PLAIN_SERVER), QStringLiteral("127.0.0.1:0"),
            folder_.path() });
        server_.start();
        ASSERT_TRUE(Until([this] {
            listening_ += QString::fromUtf8(server_.readAllStandardOutput());
            return listening_.contains(QLatin1Char('\n'))
                || server_.state() == QProcess::NotRunning;
        }));
        ASSERT_TRUE(listening_.startsWith(QStringLiteral("listening on ")))
            << listening_.toStdString();
        base_ = QStringLiteral("http://")
            + listening_.section(QLatin1Char('\n'), 0, 0).mid(13).trimmed();
    }

    void TearDown() override
    {
        server_.kill();
        server_.waitForFinished();
    }

    void Write(const char* name, const QByteArray& data)
    {
        QFile file(folder_.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    static void Show(qtview::WebEngineBrowser& browser, const std::function<void()>& load)
    {
        bool loaded = false;
        browser.OnDocumentComplete = [&loaded] { loaded = true; };
        load();
        ASSERT_TRUE(Until([&loaded] { return loaded; }));
        browser.OnDocumentComplete = nullptr;
    }

    QTemporaryDir folder_;
    QProcess server_;
    QString listening_;
    QString base_;
};

TEST_F(StreamRelayTest, APageReadsOnlyItsOwnStreamThroughTheRelay)
{
    const QString stream = base_ + QStringLiteral("/live.m3u8");
    qtview::WebEngineBrowser player;
    Show(player, [&] {
        player.LoadPage(
            *catalogue::BuildPlaybackPage(catalogue::kWindowsMedia, stream.toStdString()));
    });
    const QString token = Script(player, QStringLiteral("location.hash.slice(1)"));
    ASSERT_EQ(token.size(), 32) << token.toStdString();

    // The server sends no cross-origin header: the page cannot read it by itself.
    EXPECT_EQ(Get(player, Quoted(stream)), QStringLiteral("failed"));
    // Through the relay: the playlist, naming its segment under the relay, and the segment.
    const QString playlist = Get(player, Relay(QStringLiteral("/"), stream));
    EXPECT_TRUE(playlist.startsWith(QStringLiteral("200 #EXTM3U"))) << playlist.toStdString();
    EXPECT_TRUE(playlist.contains(QStringLiteral("\r\nzintaro-relay://%1/0\r\n").arg(token)))
        << playlist.toStdString();
    EXPECT_EQ(Get(player, Relay(QStringLiteral("/0"))), QStringLiteral("200 segment data"));

    // Nothing the page was not given; no other token.
    for (const QString& refused : {
             Relay(QStringLiteral("/"), base_ + QStringLiteral("/secret.txt")),
             Relay(QStringLiteral("/1")),
             Relay(QStringLiteral("/resolve"), stream),
             QStringLiteral("'zintaro-relay://0123456789abcdef0123456789abcdef/?' + "
                            "encodeURIComponent(%1)")
                 .arg(Quoted(stream)),
         }) {
        EXPECT_EQ(Get(player, refused), QStringLiteral("failed")) << refused.toStdString();
    }

    // A page from the web cannot reach the relay, not even with a token that is open now.
    qtview::WebEngineBrowser web;
    Show(web, [&] { web.Navigate((base_ + QStringLiteral("/page.html")).toStdString()); });
    EXPECT_EQ(Get(web,
                  QStringLiteral("'zintaro-relay://%1/?' + encodeURIComponent(%2)")
                      .arg(token, Quoted(stream))),
        QStringLiteral("failed"));
    EXPECT_EQ(Get(player, Relay(QStringLiteral("/0"))), QStringLiteral("200 segment data"));

    // The next page load has a token of its own; the earlier one answers nothing any more.
    Show(player, [&] {
        player.LoadPage(
            *catalogue::BuildPlaybackPage(catalogue::kWindowsMedia, stream.toStdString()));
    });
    EXPECT_NE(Script(player, QStringLiteral("location.hash.slice(1)")), token);
    EXPECT_EQ(
        Get(player, QStringLiteral("'zintaro-relay://%1/0'").arg(token)), QStringLiteral("failed"));
    EXPECT_TRUE(
        Get(player, Relay(QStringLiteral("/"), stream)).startsWith(QStringLiteral("200 #EXTM3U")));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    qtview::PrepareWebEngine();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
