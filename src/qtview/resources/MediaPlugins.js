// Stands in for the media plug-ins that generated player pages embed. Each <embed> of a legacy
// player type is replaced by the engine's own media element playing the same source, with the
// one-line status bar the old players showed: state and elapsed time. While something plays the
// picture changes every second; once the stream ends or fails it stands still, and that is
// what the auto-advance watches for.
(function () {
    'use strict';
    const legacyTypes = {
        'application/x-mplayer2': true,
        'audio/x-pn-realaudio-plugin': true,
        'application/x-shockwave-flash': true,
    };
    const errorTexts = {
        1: 'stopped',
        2: 'network error',
        3: 'the stream could not be decoded',
        4: 'format or address not supported',
    };

    function clock(seconds) {
        const t = Math.max(0, Math.floor(seconds || 0));
        const h = Math.floor(t / 3600);
        const m = Math.floor(t / 60) % 60;
        const s = String(t % 60).padStart(2, '0');
        return h > 0 ? h + ':' + String(m).padStart(2, '0') + ':' + s : m + ':' + s;
    }

    function attribute(embed, name) {
        const value = embed.getAttribute(name);
        return value === null ? '' : value.trim();
    }

    function replace(embed) {
        const type = attribute(embed, 'type').toLowerCase();
        if (!legacyTypes[type]) {
            return;
        }
        const source = attribute(embed, 'src');
        const autostart = attribute(embed, 'autostart') !== '0';
        const statusBar = attribute(embed, 'showstatusbar') === '1';

        const player = document.createElement('div');
        player.setAttribute('data-zintaro-player', '');
        player.style.cssText = 'position:relative;width:100%;height:100%;margin:0;background:#000;' +
            'display:flex;flex-direction:column;overflow:hidden;';
        const media = document.createElement('video');
        media.style.cssText = 'flex:1 1 auto;width:100%;min-height:0;background:#000;';
        media.preload = 'auto';
        const status = document.createElement('div');
        status.style.cssText = 'flex:0 0 18px;height:18px;line-height:18px;padding:0 6px;' +
            'font:11px Arial,"Liberation Sans",sans-serif;color:#d8dde8;background:#15181f;' +
            'border-top:1px solid #2a3040;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;';
        status.style.display = statusBar ? 'block' : 'none';
        player.appendChild(media);
        player.appendChild(status);

        let state = 'Connecting';
        function show() {
            const text = state === 'Playing' || state === 'Paused' || state === 'Buffering'
                ? state + '  ' + clock(media.currentTime)
                : state;
            if (status.textContent !== text) {
                status.textContent = text;
            }
            player.setAttribute('data-state', state);
        }
        function setState(next) {
            state = next;
            show();
        }
        function fail(reason) {
            media.removeAttribute('src');
            setState('Cannot play: ' + reason);
        }

        media.addEventListener('playing', function () { setState('Playing'); });
        media.addEventListener('waiting', function () { setState('Buffering'); });
        media.addEventListener('pause', function () { if (!media.ended) { setState('Paused'); } });
        media.addEventListener('timeupdate', show);
        media.addEventListener('ended', function () { setState('Finished  ' + clock(media.currentTime)); });
        media.addEventListener('error', function () {
            const code = media.error ? media.error.code : 0;
            fail(errorTexts[code] || 'unknown error');
        });

        embed.replaceWith(player);
        show();
        if (!/^(https?|file):/i.test(source)) {
            fail(source === '' ? 'no address' : 'unsupported address');
            return;
        }
        media.src = source;
        if (autostart) {
            const started = media.play();
            if (started && started.catch) {
                started.catch(function (e) {
                    if (!media.error) {
                        fail(e && e.name === 'NotSupportedError' ? errorTexts[4] : 'playback refused');
                    }
                });
            }
        }
    }

    function replaceAll() {
        document.querySelectorAll('embed').forEach(replace);
    }
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', replaceAll);
    } else {
        replaceAll();
    }
})();
