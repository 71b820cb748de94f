// Stands in for the media plug-ins that generated player pages embed. Each <embed> of a legacy
// player type is replaced by the engine's own media element playing the same source, with the
// one-line status bar the old players showed: state and elapsed time. While something plays or
// waits for data the picture changes every second; once the stream ends or fails it stands
// still, and that is what the auto-advance watches for.
//
// The browser layer hands in `config`: the address of hls.js in the program folder, the video
// site's base address, the scheme of the program's relay and the address of its station relay.
(function (config) {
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
    const hlsType = 'application/vnd.apple.mpegurl';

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

    // Playlists and packages may name a local file by its absolute path.
    function mediaAddress(source) {
        if (source.startsWith('/')) {
            return 'file://' + source.split('/').map(encodeURIComponent).join('/');
        }
        return source;
    }

    function isHlsAddress(address) {
        return /\.m3u8$/i.test(address.split(/[?#]/)[0]);
    }

    // hls.js is read from the program folder once, when the first stream needs it.
    let hlsLoading = null;
    function loadHls() {
        if (!hlsLoading) {
            hlsLoading = new Promise(function (resolve, reject) {
                if (window.Hls) {
                    resolve(window.Hls);
                    return;
                }
                const script = document.createElement('script');
                script.src = config.hlsScript || '';
                script.onload = function () {
                    window.Hls ? resolve(window.Hls) : reject(new Error('no hls.js'));
                };
                script.onerror = function () { reject(new Error('hls.js is missing')); };
                document.head.appendChild(script);
            });
        }
        return hlsLoading;
    }

    // The program's relay: HLS data and the resolver's answer reach the page through it, so
    // that they play whatever headers their servers send. The token of this page load comes
    // with the document's own address; the relay answers only for what this page was given.
    const relayToken = /^#([0-9a-f]{32})$/.exec(location.hash);
    function relayed(path, address) {
        if (!relayToken || !config.relay) {
            return '';
        }
        return config.relay + '://' + relayToken[1] + path + '?' + encodeURIComponent(address);
    }

    // Plain sound streams play through the program's loopback relay, which fetches the station
    // once and takes the titles out of its stream; the station's sound comes through as sent.
    function stationRelayed(address) {
        if (!relayToken || !config.stationRelay) {
            return '';
        }
        return config.stationRelay + '/' + relayToken[1] + '/?' + encodeURIComponent(address);
    }

    // The program asks the maker's resolver, which turns a video page address into the address
    // of its file: the file and its relay address, or the resolver's refusal, shown as it is.
    // Anything but an answer (no server; 503: busy, timed out) may pass later. A request
    // object, since this engine's fetch() refuses any scheme of a program's own.
    function resolveVideoPage(address) {
        return new Promise(function (resolve, reject) {
            const unreachable = new Error('the resolver cannot be reached');
            const request = relayed('/resolve', address);
            if (!request) {
                reject(unreachable);
                return;
            }
            const xhr = new XMLHttpRequest();
            xhr.open('GET', request);
            xhr.responseType = 'json';
            xhr.onload = function () {
                const answer = xhr.response;
                if (xhr.status < 200 || xhr.status > 299 || !answer) {
                    reject(unreachable);
                } else if (!answer.file) {
                    reject(new Error(answer.refusal || 'empty answer from the resolver'));
                } else {
                    resolve(answer);
                }
            };
            xhr.onerror = function () { reject(unreachable); };
            xhr.send();
        });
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
        let waitingSince = Date.now();
        let failed = false;
        let hls = null;
        let address = '';
        let relayAddress = ''; // the same stream through the program's relay
        function waiting() {
            return state === 'Connecting' || state === 'Buffering';
        }
        function show() {
            let text = state;
            if (waiting()) {
                // Seconds spent waiting: the line keeps changing through a network stall, so the
                // picture does not look like a stream that has ended.
                text += ' ' + Math.floor((Date.now() - waitingSince) / 1000) + ' s';
            }
            if (state === 'Playing' || state === 'Paused' || state === 'Buffering') {
                text += '  ' + clock(media.currentTime);
            }
            if (status.textContent !== text) {
                status.textContent = text;
            }
            player.setAttribute('data-state', failed ? 'Failed' : state);
        }
        function setState(next) {
            if (failed) {
                return; // the reason stays on screen
            }
            if (!waiting() || (next !== 'Connecting' && next !== 'Buffering')) {
                waitingSince = Date.now();
            }
            state = next;
            show();
        }
        function fail(reason) {
            if (failed) {
                return;
            }
            setState('Cannot play: ' + reason);
            failed = true;
            clearInterval(ticker);
            show();
            if (hls) {
                hls.destroy();
                hls = null;
            }
            media.removeAttribute('src');
            media.load();
        }
        const ticker = setInterval(function () {
            if (waiting()) {
                show();
            }
        }, 1000);

        media.addEventListener('playing', function () { setState('Playing'); });
        media.addEventListener('waiting', function () { setState('Buffering'); });
        media.addEventListener('pause', function () {
            if (!media.ended && !media.error) {
                setState('Paused');
            }
        });
        media.addEventListener('timeupdate', function () {
            if (!failed) {
                show();
            }
        });
        media.addEventListener('ended', function () {
            setState('Finished  ' + clock(media.currentTime));
            clearInterval(ticker);
        });
        media.addEventListener('error', function () {
            if (hls || !media.getAttribute('src')) {
                return; // hls.js reports its own failures; an emptied source is no failure
            }
            const code = media.error ? media.error.code : 0;
            if (code === 4 && /^https?:/i.test(address)) {
                playThroughHls(); // perhaps HLS under another name
                return;
            }
            fail(errorTexts[code] || 'unknown error');
        });

        function start() {
            if (!autostart) {
                return;
            }
            const started = media.play();
            if (started && started.catch) {
                started.catch(function (e) {
                    if (!media.error && e && e.name !== 'AbortError') {
                        fail(e.name === 'NotSupportedError' ? errorTexts[4] : 'playback refused');
                    }
                });
            }
        }

        // hls.js reads the playlists and segments through the relay; without one (a page from
        // the web) it reads them itself, under the engine's rules.
        function playThroughHls() {
            player.removeAttribute('data-station');
            media.removeAttribute('src');
            loadHls().then(function (Hls) {
                if (failed) {
                    return;
                }
                if (!Hls.isSupported()) {
                    fail(errorTexts[4]);
                    return;
                }
                hls = new Hls();
                hls.on(Hls.Events.ERROR, function (event, data) {
                    if (data.fatal) {
                        fail(data.type === Hls.ErrorTypes.NETWORK_ERROR ? errorTexts[2]
                            : data.type === Hls.ErrorTypes.MEDIA_ERROR ? errorTexts[3]
                                : errorTexts[4]);
                    }
                });
                hls.on(Hls.Events.MANIFEST_PARSED, start);
                hls.attachMedia(media);
                hls.loadSource(relayAddress || address);
            }, function (e) {
                fail(e.message);
            });
        }

        // The engine's own element where it can play the type, hls.js otherwise.
        function play(target, relayTarget, stationTarget) {
            address = target;
            relayAddress = relayTarget;
            if (!/^(https?|file):/i.test(address)) {
                fail('unsupported address');
                return;
            }
            if (isHlsAddress(address) && media.canPlayType(hlsType) === '') {
                playThroughHls();
                return;
            }
            if (stationTarget) {
                // As the element itself would name it.
                let named = address;
                try {
                    named = new URL(address).href;
                } catch (e) {
                    // the relay refuses it, and the element says so
                }
                player.setAttribute('data-station', named);
            }
            media.src = stationTarget || address;
            start();
        }

        embed.replaceWith(player);
        show();
        if (source === '') {
            fail('no address');
        } else if (config.videoSite && source.startsWith(config.videoSite)) {
            resolveVideoPage(source).then(function (answer) {
                if (!failed) {
                    play(answer.file, answer.relay || '', '');
                }
            }, function (refusal) {
                fail(refusal.message);
            });
        } else {
            const web = /^https?:/i.test(source);
            play(mediaAddress(source), web ? relayed('/', source) : '',
                web ? stationRelayed(source) : '');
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
})(/* the browser layer's settings */ {});
