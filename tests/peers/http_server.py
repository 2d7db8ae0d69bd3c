#!/usr/bin/python3
"""An HTTP(S) server on loopback: serves the files of --root (404 for any other path), and a few
paths under /_/ that behave as the HTTP client's tests need:

  /_/echo              200, the request as text: method, path, headers, then the body
  /_/status/N          status N with a short body
  /_/redirect/N        302 to /_/redirect/N-1; /_/redirect/0 answers 200 "end"
  /_/redirect-to?URL   302 to URL
  /_/size/N            200 with N bytes
  /_/silent            reads the request and never answers
  /_/drip              200 and one byte every 0.4 s, never ending

--tls CERT KEY serves HTTPS; --bind ADDR listens on another loopback address; --raw-silent accepts connections and never says anything (not even a
TLS handshake). Prints "PORT <n>" once it listens."""
import argparse
import functools
import http.server
import socket
import ssl
import sys
import time
import urllib.parse

sys.dont_write_bytecode = True  # nothing written beside the sources
from peer_common import Server, exit_with_parent  # noqa: E402


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def _send(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def _special(self):
        path = urllib.parse.urlsplit(self.path)
        parts = path.path.split("/")[2:]
        if not parts:
            return False
        what = parts[0]
        if what == "echo":
            body = self._body()
            text = f"{self.command} {self.path}\n"
            for name, value in self.headers.items():
                text += f"{name}: {value}\n"
            self._send(200, text.encode() + b"\n" + body, [("Content-Type", "text/plain; charset=utf-8")])
        elif what == "status":
            self._send(int(parts[1]), b"status body", [("Content-Type", "text/plain")])
        elif what == "redirect":
            n = int(parts[1])
            if n <= 0:
                self._send(200, b"end")
            else:
                self._send(302, b"", [("Location", f"/_/redirect/{n - 1}")])
        elif what == "redirect-to":
            self._send(302, b"", [("Location", urllib.parse.unquote(path.query))])
        elif what == "size":
            self._send(200, b"x" * int(parts[1]))
        elif what == "silent":
            self._body()
            time.sleep(3600)
        elif what == "drip":
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            while True:
                self.wfile.write(b".")
                self.wfile.flush()
                time.sleep(0.4)
        else:
            return False
        return True

    def do_GET(self):
        if self.path.startswith("/_/") and self._special():
            return
        super().do_GET()

    def do_POST(self):
        if not (self.path.startswith("/_/") and self._special()):
            self._body()
            self._send(404, b"")



def raw_silent():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(f"PORT {listener.getsockname()[1]}", flush=True)
    held = []
    while True:
        conn, _ = listener.accept()
        held.append(conn)



def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", default=".")
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--raw-silent", action="store_true")
    p.add_argument("--bind", default="127.0.0.1")
    args = p.parse_args()
    exit_with_parent()
    try:
        if args.raw_silent:
            raw_silent()
        handler = functools.partial(Handler, directory=args.root)
        server = Server((args.bind, 0), handler)
        if args.tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(args.tls[0], args.tls[1])
            server.tls = context
        print(f"PORT {server.server_address[1]}", flush=True)
        server.serve_forever()
    except KeyboardInterrupt:
        sys.exit(0)


if __name__ == "__main__":
    main()
