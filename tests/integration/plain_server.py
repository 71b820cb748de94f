#!/usr/bin/env python3
"""A web server as TV and radio stations run them for set-top boxes and native players.

It serves the files of a folder and, given a mapping, answers the resolver's requests, and it
sends no cross-origin headers at all. For the whole-program tests.

    plain_server.py HOST:PORT FOLDER [RESOLVER_MAP]

Port 0 takes any free one. Prints "listening on HOST:PORT", then "METHOD TARGET STATUS" for
each request. RESOLVER_MAP holds "PAGE<TAB>FILE" lines: /flv.php?param=PAGE (each %XX decoded
once) answers "200" and FILE, any other page a refusal.
"""
import functools
import http.server
import sys
import urllib.parse

PARAM = "/flv.php?param="


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, files, **kwargs):
        self.files = files
        super().__init__(*args, **kwargs)

    def do_GET(self):
        if not self.path.startswith(PARAM):
            return super().do_GET()
        page = urllib.parse.unquote_to_bytes(self.path[len(PARAM):]).decode("utf-8", "replace")
        file = self.files.get(page)
        body = (f"200\r\n{file}\r\n" if file else "404 not found\r\n").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_request(self, code="-", size="-"):
        print(f"{self.command} {self.path} {int(code)}", flush=True)

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: plain_server.py HOST:PORT FOLDER [RESOLVER_MAP]")
    host, _, port = sys.argv[1].rpartition(":")
    files = {}
    if len(sys.argv) == 4:
        with open(sys.argv[3], encoding="utf-8") as mapping:
            for line in mapping:
                page, tab, file = line.rstrip("\n").partition("\t")
                if tab:
                    files[page] = file
    handler = functools.partial(Handler, files=files, directory=sys.argv[2])
    server = http.server.ThreadingHTTPServer((host, int(port)), handler)
    print(f"listening on {host}:{server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
