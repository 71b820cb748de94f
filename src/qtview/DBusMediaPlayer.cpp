/*
 * Offers the program on the session bus as an MPRIS player that desktops can show and control.
 * Publish exports one QObject carrying two adaptors, which turn incoming calls into calls on
 * MediaPlayerRequests. In the other direction, StateChanged compares two states and announces the
 * properties that differ. object_ is set only while the player is published, and both Withdraw and
 * StateChanged do nothing without it. The requests object must stay alive until Withdraw.
 */
#include "qtview/DBusMediaPlayer.h"

#include "platform/DesktopEntry.h"
#include "qtview/MprisAdaptors.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <string_view>

namespace qtview {
namespace {

const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.Zintaro");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

QString PlaybackStatusOf(const platform::MediaPlayerState& state)
{
    // Looks only at the playing flag, so MPRIS's third status, "Paused", is never reported.
    return state.playing ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QString LoopStatusOf(const platform::MediaPlayerState& state)
{
    // Repeat starts the playlist again from its first entry.
    return state.repeat ? QStringLiteral("Playlist") : QStringLiteral("None");
}

// The track id is present in every result and must be a valid D-Bus object path. The other entries
// depend on a URL: with a URL and title but no artist or album, the map holds trackid, title and
// url.
QVariantMap MetadataOf(const platform::MediaPlayerState& state)
{
    QVariantMap metadata;
    metadata.insert(QStringLiteral("mpris:trackid"),
        QVariant::fromValue(QDBusObjectPath(QString::fromStdString(state.trackId))));
    if (!state.url.empty()) {
        metadata.insert(QStringLiteral("xesam:title"), QString::fromStdString(state.title));
        metadata.insert(QStringLiteral("xesam:url"), QString::fromStdString(state.url));
        if (!state.artist.empty()) {
            // MPRIS defines the artist as a list of strings, so even a single name is wrapped in
            // one.
            metadata.insert(QStringLiteral("xesam:artist"),
                QStringList { QString::fromStdString(state.artist) });
        }
        if (!state.album.empty()) {
            metadata.insert(QStringLiteral("xesam:album"), QString::fromStdString(state.album));
        }
    }
    return metadata;
}

MprisRootAdaptor::MprisRootAdaptor(QObject* parent, platform::MediaPlayerRequests& requests)
    : QDBusAbstractAdaptor(parent)
    , requests_(requests)
{
}

QString MprisRootAdaptor::Identity() const
{
    return QStringLiteral("Zintaro");
}

// The desktop id the program registers its file types under, without ".desktop".
QString MprisRootAdaptor::DesktopEntry() const
{
    std::string_view id = platform::kDesktopId;
    if (id.ends_with(".desktop")) {
        id.remove_suffix(std::string_view(".desktop").size());
    }
    // The length is passed along because a shortened string_view is not ended by a null:
    // "abc.desktop" becomes "abc" with size 3.
    return QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
}

void MprisRootAdaptor::Raise()
{
    requests_.Raise();
}

void MprisRootAdaptor::Quit()
{
    requests_.Quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* parent, platform::MediaPlayerRequests& requests)
    : QDBusAbstractAdaptor(parent)
    , requests_(requests)
{
}

void MprisPlayerAdaptor::SetLoopStatus(const QString& loopStatus)
{
    // The text is handed on unchanged, including MPRIS's "Track", which LoopStatusOf never
    // returns.
    requests_.SetLoopStatus(loopStatus.toStdString());
}

void MprisPlayerAdaptor::SetShuffle(bool shuffle)
{
    requests_.SetShuffle(shuffle);
}

void MprisPlayerAdaptor::Play()
{
    requests_.Play();
}

void MprisPlayerAdaptor::Pause()
{
    requests_.Pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    requests_.PlayPause();
}

void MprisPlayerAdaptor::Stop()
{
    requests_.Stop();
}

void MprisPlayerAdaptor::Next()
{
    requests_.Next();
}

DBusMediaPlayer::DBusMediaPlayer() = default;

DBusMediaPlayer::~DBusMediaPlayer()
{
    Withdraw();
}

bool DBusMediaPlayer::Publish(platform::MediaPlayerRequests& requests)
{
    // Frees the path and name of an earlier Publish, so a second call can switch to another
    // requests object.
    Withdraw();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    auto object = std::make_unique<QObject>();
    // The adaptors belong to object as its children, and registerObject finds them there, so they
    // must exist before it is called. On an early return they are deleted with object.
    new MprisRootAdaptor(object.get(), requests);
    new MprisPlayerAdaptor(object.get(), requests);
    if (!bus.registerObject(kObjectPath, object.get())) {
        return false;
    }
    // Only one copy runs, so the name is free unless another program took it; then the
    // desktop keeps that one.
    if (!bus.registerService(kServiceName)) {
        bus.unregisterObject(kObjectPath);
        return false;
    }
    // Reached only when both registrations succeeded; from here on object_ marks the player as
    // published.
    object_ = std::move(object);
    return true;
}

void DBusMediaPlayer::Withdraw()
{
    if (object_ == nullptr) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Undoes Publish in reverse order: the name goes first, and the object is destroyed only once
    // the bus no longer refers to it.
    bus.unregisterService(kServiceName);
    bus.unregisterObject(kObjectPath);
    object_.reset();
}

void DBusMediaPlayer::StateChanged(
    const platform::MediaPlayerState& before, const platform::MediaPlayerState& now)
{
    if (object_ == nullptr) {
        return;
    }
    QVariantMap changed;
    if (before.playing != now.playing) {
        changed.insert(QStringLiteral("PlaybackStatus"), PlaybackStatusOf(now));
    }
    if (before.repeat != now.repeat) {
        changed.insert(QStringLiteral("LoopStatus"), LoopStatusOf(now));
    }
    if (before.shuffle != now.shuffle) {
        changed.insert(QStringLiteral("Shuffle"), now.shuffle);
    }
    // Metadata is a single property, so a change in any of its fields sends the whole map again.
    if (before.trackId != now.trackId || before.title != now.title || before.url != now.url
        || before.artist != now.artist || before.album != now.album) {
        changed.insert(QStringLiteral("Metadata"), MetadataOf(now));
    }
    if (changed.isEmpty()) {
        return;
    }
    // Qt's adaptors do not send PropertiesChanged by themselves, so the signal is built by hand.
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the new values and the names of properties sent without a
    // value, here none. If only playing turned true, changed holds just PlaybackStatus with
    // "Playing".
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace qtview
