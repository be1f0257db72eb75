#!/usr/bin/env python3
"""A scripted HTTP server for one exchange, Python standard library only.

    http_peer.py SCENARIO

Listens on 127.0.0.1 on a port chosen by the system and prints "port N" on standard output. It accepts one
connection, reads the request up to its empty line (printed as "request <hex>"), answers as SCENARIO says
and closes. Pieces that must arrive as separate reads are spaced by a pause.
"""
import socket
import sys
import time

PAUSE = 0.15


def response(scenario):
    if scenario == "length_one_read":
        return [b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello"]
    if scenario == "length_two_reads":
        return [b"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello", b" world"]
    if scenario == "header_split":
        return [b"HTTP/1.1 200 OK\r\n", b"Content-Le", b"ngth: 4\r\nServer: scripted\r", b"\n\r\nbody"]
    if scenario == "until_close":
        return [b"HTTP/1.0 200 OK\r\nServer: scripted\r\n\r\nfirst part, ", b"second part"]
    if scenario == "unknown_header":
        return [b"HTTP/1.1 200 OK\r\nX-Scripted-Thing: 42\r\nContent-Length: 2\r\n\r\nok"]
    if scenario == "lower_case":
        return [b"HTTP/1.1 200 OK\r\ncontent-type: text/csv\r\ncontent-length: 3\r\nlocation:/x\r\n\r\na,b"]
    if scenario == "too_many_lines":
        lines = b"".join(b"X-Line-%d: v\r\n" % i for i in range(50))
        return [b"HTTP/1.1 200 OK\r\n" + lines + b"Content-Length: 2\r\n\r\nok"]
    if scenario == "long_line":
        return [b"HTTP/1.1 200 OK\r\nServer: " + b"s" * 3492 + b"\r\nContent-Length: 2\r\n\r\nok"]
    raise SystemExit("unknown scenario " + scenario)


def main():
    parts = response(sys.argv[1])
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(30.0)
    print("port", server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    conn.settimeout(30.0)
    request = b""
    while b"\r\n\r\n" not in request:
        data = conn.recv(4096)
        if not data:
            break
        request += data
    print("request", request.hex(), flush=True)
    for i, part in enumerate(parts):
        if i:
            time.sleep(PAUSE)
        try:
            conn.sendall(part)
        except OSError:
            break
    time.sleep(PAUSE)
    conn.close()
    server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
