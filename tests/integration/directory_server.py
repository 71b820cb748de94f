#!/usr/bin/env python3
"""A radio directory as the public one answers: JSON without cross-origin headers.

    directory_server.py HOST:PORT STREAM_FILE

/json/servers names this server and a mirror that is down; /json/countries three countries;
/json/stations/search finds its stations by name, tag and country code (it honours hidebroken,
order=votes, reverse and limit as the real one does); /json/url/UUID counts a click; /stream/N
serves STREAM_FILE as an endless radio stream would start. A name search for "slow" answers
after 15 seconds, one for "broken" sends half a JSON document. Prints "listening on HOST:PORT",
then "GET TARGET STATUS UA=USER_AGENT" for each request.
"""
import http.server
import json
import socketserver
import sys
import time
import urllib.parse


def stations(port):
    base = f"http://127.0.0.1:{port}/stream"
    return [
        {"stationuuid": "11111111-1111-1111-1111-111111111111", "name": "Jazz Nacht",
         "url": f"{base}/1", "url_resolved": f"{base}/1", "countrycode": "DE",
         "tags": "jazz,night", "codec": "MP3", "bitrate": 128, "votes": 40, "lastcheckok": 1},
        {"stationuuid": "22222222-2222-2222-2222-222222222222", "name": "Jazz \u00e9t\u00e9 \u2603",
         "url": f"{base}/2", "url_resolved": None, "countrycode": "FR", "tags": "jazz",
         "codec": "AAC", "bitrate": "96", "votes": 900, "lastcheckok": 1},
        {"stationuuid": "33333333-3333-3333-3333-333333333333", "name": "Jazz Broken",
         "url": f"{base}/3", "url_resolved": f"{base}/3", "countrycode": "DE", "tags": "jazz",
         "codec": "MP3", "bitrate": 128, "votes": 5000, "lastcheckok": 0},
        {"stationuuid": "44444444-4444-4444-4444-444444444444", "name": "Rock FM",
         "url": f"{base}/4", "url_resolved": f"{base}/4", "countrycode": "GB", "tags": "rock",
         "codec": "MP3", "bitrate": 192, "votes": 12, "lastcheckok": 1},
        {"stationuuid": "55555555-5555-5555-5555-555555555555", "name": "Jazz Gopher",
         "url": "gopher://127.0.0.1/1", "url_resolved": "gopher://127.0.0.1/1",
         "countrycode": "DE", "tags": "jazz", "codec": "MP3", "bitrate": 64, "votes": 1,
         "lastcheckok": 1},
    ]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def send_json(self, value, status=200):
        body = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        port = self.server.server_address[1]
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/json/servers":
            return self.send_json([{"ip": "127.0.0.1", "name": f"127.0.0.1:{port}"},
                                   {"ip": "127.0.0.1", "name": "127.0.0.1:9"}])
        if url.path == "/json/countries":
            return self.send_json([{"name": "Germany", "iso_3166_1": "DE", "stationcount": 2},
                                   {"name": "France", "iso_3166_1": "FR", "stationcount": 1},
                                   {"name": "The United Kingdom", "iso_3166_1": "GB",
                                    "stationcount": 1}])
        if url.path == "/json/stations/search":
            name = query.get("name", "")
            if name == "slow":
                time.sleep(15)
            if name == "broken":
                body = b'[{"name": "half'
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            found = [s for s in stations(port)
                     if name.lower() in s["name"].lower()
                     and query.get("tag", "").lower() in s["tags"]
                     and query.get("countrycode", s["countrycode"]).upper() == s["countrycode"]
                     and not (query.get("hidebroken") == "true" and s["lastcheckok"] == 0)]
            if query.get("order") == "votes":
                found.sort(key=lambda s: int(s["votes"]), reverse=query.get("reverse") == "true")
            return self.send_json(found[:int(query.get("limit", "100000"))])
        if url.path.startswith("/json/url/"):
            uuid = url.path[len("/json/url/"):]
            match = [s for s in stations(port) if s["stationuuid"] == uuid]
            if not match:
                return self.send_json({"ok": "false"}, 404)
            return self.send_json({"ok": "true", "message": "retrieved station url",
                                   "stationuuid": uuid, "name": match[0]["name"],
                                   "url": match[0]["url"]})
        if url.path.startswith("/stream/"):
            with open(self.server.stream_file, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_json({"error": "not found"}, 404)

    def log_request(self, code="-", size="-"):
        print(f"GET {self.path} {int(code)} UA={self.headers.get('User-Agent', '')}", flush=True)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: directory_server.py HOST:PORT STREAM_FILE")
    host, _, port = sys.argv[1].rpartition(":")
    server = Server((host, int(port)), Handler)
    server.stream_file = sys.argv[2]
    print(f"listening on {host}:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except (BrokenPipeError, KeyboardInterrupt):
        pass


if __name__ == "__main__":
    main()
