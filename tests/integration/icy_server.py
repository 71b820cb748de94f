#!/usr/bin/env python3
"""An internet radio station as SHOUTcast and Icecast servers run them, on loopback.

    icy_server.py SOUND_FILE RECORD_FOLDER

Serves the bytes of SOUND_FILE (an MP3) over and over at a little above their bit rate, as a
live stream, with no cross-origin headers. Prints "listening on 127.0.0.1:PORT", then
"connect PATH" and "close PATH" for every connection. The path chooses the station:

    /icy        HTTP/1.0 with icy-metaint: 8000, the titles of SONGS each SONG_BLOCKS blocks
    /shoutcast  the same with the status line "ICY 200 OK"
    /plain      no metadata: the sound only, even when the client asks for it
    /bad        like /icy, but the second block has a length that points at no metadata
    /stall      like /icy, then silent after the first two titles, holding the connection
    /redirect   302 to /icy
    /latin1     like /icy, the titles sent in Latin-1
    /direct     the sound only, as application/octet-stream without icy headers: a stream the
                relay sends the player to directly

A block carries a title only when it changes; the others are empty (a zero length byte).
Every song whole between two title changes is written to RECORD_FOLDER/NUMBER.mp3 as sent,
so a test can compare what a client kept byte for byte.
"""
import os
import select
import socketserver
import sys
import threading
import time

INTERVAL = 8000
SONG_BLOCKS = 10
SONGS = ["Alpha Artist - First Song", "Beta Band - Second Song", "Gamma - Third Song's Title",
         "Delta Duo - Fourth Song", "Epsilon - Fifth Song"]
LATIN1_SONGS = ["Motörhead - Ace of Spädes", "Björk - Jóga", "Ça - Étoile"]
# Bytes a second: 128 kbit/s and a quarter more, so the player's buffer fills.
RATE = 20000

sound = b""
record_folder = ""
record_lock = threading.Lock()
record_number = 0


def metadata_block(text):
    body = b"StreamTitle='" + text + b"';"
    blocks = (len(body) + 15) // 16
    return bytes([blocks]) + body.ljust(blocks * 16, b"\0")


class Station(socketserver.StreamRequestHandler):
    def handle(self):
        try:
            request = self.rfile.readline(8192).decode("latin-1")
            headers = {}
            while True:
                line = self.rfile.readline(8192).decode("latin-1").strip()
                if not line:
                    break
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            path = request.split(" ")[1] if request.count(" ") >= 2 else "/"
        except (OSError, IndexError):
            return
        wants_metadata = headers.get("icy-metadata") == "1"
        print(f"connect {path}", flush=True)
        if wants_metadata:
            print(f"asks for titles {path}", flush=True)
        try:
            self.serve(path, wants_metadata)
        except OSError:
            pass
        finally:
            print(f"close {path}", flush=True)

    def serve(self, path, wants_metadata):
        if path == "/redirect":
            self.wfile.write(b"HTTP/1.0 302 Found\r\nLocation: /icy\r\nContent-Length: 0\r\n\r\n")
            return
        if path not in ("/icy", "/shoutcast", "/plain", "/bad", "/stall", "/latin1", "/direct"):
            self.wfile.write(b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            return
        metadata = wants_metadata and path not in ("/plain", "/direct")
        status = b"ICY 200 OK" if path == "/shoutcast" else b"HTTP/1.0 200 OK"
        if path == "/direct":
            head = status + b"\r\nContent-Type: application/octet-stream\r\n"
        else:
            head = status + b"\r\nContent-Type: audio/mpeg\r\nicy-name: Test Radio\r\n"
        if metadata:
            head += b"icy-metaint: %d\r\n" % INTERVAL
        self.wfile.write(head + b"\r\n")
        if path == "/latin1":
            titles = [t.encode("latin-1") for t in LATIN1_SONGS]
        else:
            titles = [t.encode("utf-8") for t in SONGS]
        position = 0
        block = 0
        song = []  # the sound since the last title change
        whole = False  # that change was one: not the first title, which the client came into
        started = time.monotonic()
        sent = 0
        while True:
            chunk = bytearray()
            while len(chunk) < INTERVAL:
                piece = sound[position:position + INTERVAL - len(chunk)]
                chunk += piece
                position = (position + len(piece)) % len(sound)
            if not metadata:
                self.pace(started, sent)
                self.wfile.write(chunk)
                sent += len(chunk)
                continue
            song.append(bytes(chunk))
            meta = b"\0"
            if block % SONG_BLOCKS == 0:
                index = block // SONG_BLOCKS
                if path == "/stall" and index >= 2:
                    self.hold()
                    return
                # The new title follows this interval's sound: the song before ends with it.
                if whole:
                    self.record(b"".join(song))
                song = []
                whole = index > 0
                meta = metadata_block(titles[index % len(titles)])
            if path == "/bad" and block == 1:
                # A length byte that promises 3 blocks of text where noise follows.
                meta = b"\x03" + bytes(range(200, 248))
            self.pace(started, sent)
            self.wfile.write(bytes(chunk) + meta)
            sent += len(chunk)
            block += 1

    def hold(self):
        """Sends nothing more, until the client goes."""
        while True:
            readable, _, _ = select.select([self.connection], [], [], 0.1)
            if readable and not self.connection.recv(1024):
                return

    @staticmethod
    def pace(started, sent):
        ahead = sent / RATE - (time.monotonic() - started)
        if ahead > 0:
            time.sleep(ahead)

    @staticmethod
    def record(data):
        global record_number
        with record_lock:
            record_number += 1
            with open(os.path.join(record_folder, f"{record_number}.mp3"), "wb") as f:
                f.write(data)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global sound, record_folder
    with open(sys.argv[1], "rb") as f:
        sound = f.read()
    record_folder = sys.argv[2]
    server = Server(("127.0.0.1", 0), Station)
    print(f"listening on 127.0.0.1:{server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
