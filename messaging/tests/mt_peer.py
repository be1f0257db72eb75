#!/usr/bin/env python3
"""A terminal-side peer for the MT stream protocol (texts each ended by one NUL byte), written with the Python
standard library only, so that it shares nothing with the library's own codec.

    mt_peer.py PORT SCENARIO

Connects to 127.0.0.1:PORT and plays SCENARIO. Writes that must arrive as separate reads are spaced by a
pause. Texts received from the other side are split at NUL here and written to standard output, one per
line, as "got <hex>". Exits 0 when the scenario ran as planned, 1 otherwise.
"""
import socket
import struct
import sys
import time

PAUSE = 0.15


def pattern(n):
    return bytes(0x41 + i % 26 for i in range(n))


def texts_until(sock, count, timeout=20.0):
    """Reads until `count` NUL-terminated texts have arrived; returns them without their NUL."""
    sock.settimeout(timeout)
    buffered = b""
    texts = []
    while len(texts) < count:
        data = sock.recv(65536)
        if not data:
            break
        buffered += data
        while b"\0" in buffered:
            text, buffered = buffered.split(b"\0", 1)
            texts.append(text)
    for t in texts:
        print("got", t.hex(), flush=True)
    return texts


def wait_for_close(sock, timeout=20.0):
    sock.settimeout(timeout)
    try:
        while sock.recv(65536):
            pass
    except (ConnectionResetError, socket.timeout):
        pass


def send_parts(sock, parts):
    for i, part in enumerate(parts):
        if i:
            time.sleep(PAUSE)
        sock.sendall(part)


def main():
    port = int(sys.argv[1])
    scenario = sys.argv[2]
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    if scenario == "split":
        send_parts(sock, [b"first text\0second", b" text\0"])
    elif scenario == "several":
        send_parts(sock, [b"a\0bb\0ccc\0"])
    elif scenario == "lone":
        send_parts(sock, [b"\0"])
    elif scenario == "big":
        text = pattern(10000)
        send_parts(sock, [text[:4000], text[4000:8000], text[8000:] + b"\0"])
    elif scenario == "close_in_handler":
        send_parts(sock, [b"CLOSE\0second\0"])
    elif scenario == "immediate":
        sock.sendall(b"hello\0")
    elif scenario == "vanish":
        send_parts(sock, [b"complete\0partial text without end"])
        time.sleep(PAUSE)
        # An abrupt end: a reset instead of an orderly close.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
        return 0
    elif scenario == "echo":
        # Answers each text with "echo:" and the text, until the text "bye".
        sock.settimeout(20.0)
        buffered = b""
        while True:
            data = sock.recv(65536)
            if not data:
                return 1
            buffered += data
            done = False
            while b"\0" in buffered:
                text, buffered = buffered.split(b"\0", 1)
                print("got", text.hex(), flush=True)
                sock.sendall(b"echo:" + text + b"\0")
                done = done or text == b"bye"
            if done:
                sock.close()
                return 0
    else:
        print("unknown scenario", scenario, file=sys.stderr)
        return 2
    wait_for_close(sock)
    return 0


if __name__ == "__main__":
    sys.exit(main())
