#!/usr/bin/env python3
"""A news server for the extension library's tests, written on plain sockets so that the request is seen
byte for byte. Usage: news_server.py LOG_DIR

Listens on 127.0.0.1 on a port the system picks and prints "port N". Every request's raw header block is
stored as LOG_DIR/<n>.request. The first part of the path chooses the answer, the last part names the file:

  /x/NAME        200 with Content-Length, body "news for NAME\\nsecond line\\n"
  /missing/NAME  404 with Content-Length, body "<html>NAME is not here</html>\\n"
  /close/NAME    200 without Content-Length, body "until close NAME\\n", then the connection closes
  /large/NAME    200 with Content-Length, body of 300000 bytes: lines "line 00000 NAME" ... each with LF
  /silent/NAME   the connection closes without an answer
  /empty/NAME    200 with Content-Length: 0
  /short/NAME    200 announcing 100 bytes, sends 10, then the connection closes
"""
import itertools
import os
import socket
import socketserver
import sys
import threading

LOG_DIR = sys.argv[1]
counter = itertools.count(1)
counter_lock = threading.Lock()


def large_body(name):
    lines = []
    size = 0
    for i in itertools.count():
        line = "line %05d %s\n" % (i, name)
        if size + len(line) > 300000:
            break
        lines.append(line)
        size += len(line)
    body = "".join(lines)
    return (body + "x" * (300000 - len(body))).encode()


def answer(kind, name):
    """(status line, body, announce length, bytes actually sent of the body or None for all)."""
    if kind == "x":
        return "HTTP/1.1 200 OK", ("news for %s\nsecond line\n" % name).encode(), True, None
    if kind == "missing":
        return "HTTP/1.1 404 Not Found", ("<html>%s is not here</html>\n" % name).encode(), True, None
    if kind == "close":
        return "HTTP/1.1 200 OK", ("until close %s\n" % name).encode(), False, None
    if kind == "large":
        return "HTTP/1.1 200 OK", large_body(name), True, None
    if kind == "empty":
        return "HTTP/1.1 200 OK", b"", True, None
    if kind == "short":
        return "HTTP/1.1 200 OK", b"x" * 100, True, 10
    return None


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.request.recv(4096)
            if not chunk:
                break
            data += chunk
        with counter_lock:
            number = next(counter)
        path = os.path.join(LOG_DIR, "%d.request" % number)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.rename(path + ".tmp", path)

        target = data.split(b" ")[1].decode("latin-1") if data.count(b" ") >= 1 else ""
        parts = target.split("/")
        kind = parts[1] if len(parts) > 2 else ""
        reply = answer(kind, parts[-1])
        if reply is None:
            return  # silent: close without an answer
        status, body, announce, sent = reply
        head = status + "\r\nContent-Type: text/plain\r\n"
        if announce:
            head += "Content-Length: %d\r\n" % len(body)
        head += "\r\n"
        self.request.sendall(head.encode() + body[: sent if sent is not None else len(body)])
        self.request.shutdown(socket.SHUT_WR)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", 0), Handler) as server:
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()
