/*
 * Declares the two D-Bus adaptors that show the player to the desktop as an MPRIS media player. Qt
 * exports an adaptor's properties, public slots and signals under the interface named in its class
 * info, so the names and parameter types here are the protocol itself. What changes is read from
 * the requests object's State() at each query and turned into D-Bus values by the free functions;
 * the rest are constants.
 */
#pragma once

#include "platform/MediaPlayer.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace qtview {

// The desktop's names for the program's state.
QString PlaybackStatusOf(const platform::MediaPlayerState& state);
QString LoopStatusOf(const platform::MediaPlayerState& state);
QVariantMap MetadataOf(const platform::MediaPlayerState& state);

// org.mpris.MediaPlayer2: who the player is; Raise and Quit.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    // An adaptor has to be a child of the object registered on the bus; Qt finds it there and
    // deletes it with its parent, so it is made with new.
    MprisRootAdaptor(QObject* parent, platform::MediaPlayerRequests& requests);

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const;
    QString DesktopEntry() const;
    // Both lists are empty, in keeping with OpenUri below, which does nothing.
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise();
    void Quit();

private:
    // Held by reference and not owned: it must outlive the adaptor.
    platform::MediaPlayerRequests& requests_;
};

// org.mpris.MediaPlayer2.Player: the player buttons and what plays. Live streams have no
// position, no rate and no way back.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(double Volume READ Volume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    MprisPlayerAdaptor(QObject* parent, platform::MediaPlayerRequests& requests);

    // Nothing is cached, so a query gets the state of that moment. QtDBus does not announce
    // property changes by itself; a client that does not ask again learns of one only from a
    // separate signal.
    QString PlaybackStatus() const { return PlaybackStatusOf(requests_.State()); }
    QString LoopStatus() const { return LoopStatusOf(requests_.State()); }
    void SetLoopStatus(const QString& loopStatus);
    bool Shuffle() const { return requests_.State().shuffle; }
    void SetShuffle(bool shuffle);
    QVariantMap Metadata() const { return MetadataOf(requests_.State()); }
    // Serves Rate, MinimumRate and MaximumRate alike: a range from 1.0 to 1.0 tells clients that
    // the speed is fixed.
    double Rate() const { return 1.0; }
    double Volume() const { return 1.0; }
    qlonglong Position() const { return 0; }
    bool CanGoNext() const { return true; }
    // False to match the empty Previous slot, as CanSeek matches Seek and SetPosition. If one of
    // those slots is given a body, its flag has to change too.
    bool CanGoPrevious() const { return false; }
    bool CanPlay() const { return true; }
    bool CanPause() const { return true; }
    bool CanSeek() const { return false; }
    bool CanControl() const { return true; }

public Q_SLOTS:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    // The empty slots here and below belong to the interface: a client calling one gets a normal
    // reply instead of an unknown-method error.
    void Previous() { }
    void Seek(qlonglong /*offset*/) { }
    // The parameter types make up the D-Bus signature, so a QString in place of the object path
    // would no longer match the clients' calls.
    void SetPosition(const QDBusObjectPath& /*trackId*/, qlonglong /*position*/) { }
    void OpenUri(const QString& /*uri*/) { }

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    platform::MediaPlayerRequests& requests_;
};

} // namespace qtview
