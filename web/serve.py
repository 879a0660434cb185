#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 only, with the types a page of modules and
WebAssembly needs, as any static host would.

    serve.py <folder> <port>
    serve.py --check <port>     only tells whether the port can be had

A port that cannot be had is one line on standard error and status 1.
"""
import errno
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".js": "text/javascript", ".wasm": "application/wasm"}


def fail(message):
    print(message, file=sys.stderr, flush=True)
    sys.exit(1)


def port_of(text):
    port = int(text) if text.isdigit() else 0
    if not 1 <= port <= 65535:
        fail(f"{text} is not a port: give one from 1 to 65535, as in ./build.sh web 8001")
    return port


def bind(port, handler):
    try:
        return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as e:
        other = port + 1 if port < 65535 else 8001
        if e.errno == errno.EADDRINUSE:
            fail(f"port {port} is taken by another program: choose another, "
                 f"as in PORT={other} ./build.sh web or ./build.sh web {other}")
        fail(f"can't serve at http://127.0.0.1:{port}/: {e.strerror}; choose another port, "
             f"as in PORT={other} ./build.sh web or ./build.sh web {other}")


def main(args):
    if len(args) != 2:
        fail("usage: serve.py <folder> <port> | serve.py --check <port>")
    if args[0] == "--check":
        bind(port_of(args[1]), Handler).server_close()
        return
    folder, port = args[0], port_of(args[1])
    server = bind(port, functools.partial(Handler, directory=folder))
    print(f"--- serving {folder} at http://127.0.0.1:{port}/ (Ctrl-C stops it)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main(sys.argv[1:])
