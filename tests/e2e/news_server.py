#!/usr/bin/env python3
"""A news server for the tests: Python's own HTTP server, serving the files below ROOT on a loopback port it
picks itself.

usage: news_server.py ROOT LOG

Prints its port on standard output once it listens, and appends every request exactly as it arrived (request
line and header lines up to the empty line, line ends included) to LOG.
"""
import functools
import http.server
import sys


class Recorder:
    """Reads like the connection's input stream and copies every line read to the log."""

    def __init__(self, stream, log):
        self._stream = stream
        self._log = log

    def readline(self, limit=-1):
        line = self._stream.readline(limit)
        self._log.write(line)
        self._log.flush()
        return line

    def __getattr__(self, name):
        return getattr(self._stream, name)


class Handler(http.server.SimpleHTTPRequestHandler):
    def setup(self):
        super().setup()
        self.rfile = Recorder(self.rfile, self.server.log)

    def log_message(self, format, *args):
        pass


def main():
    root, log = sys.argv[1], sys.argv[2]
    handler = functools.partial(Handler, directory=root)
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server, open(log, "ab") as server.log:
        print(server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
