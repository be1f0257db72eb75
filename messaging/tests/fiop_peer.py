#!/usr/bin/env python3
"""A FIOP peer (protocol 10000) with the Python standard library only: messages of the test's "Order" type
(Id LONG, Symbol STRING, Side CHAR 1, Note BUFFER, Price DOUBLE, Qty SHORT x2), their values back to back in
little-endian order, no header.

    fiop_peer.py PORT SCENARIO

orders:    sends three orders (two in one write, the third in small pieces), then prints every order it
           receives as "order <hex of its bytes>" until the connection ends ("closed").
oversized: sends an order whose Note claims 4 GiB - 1 bytes, then waits for the other side to close.
raw:       sends a few bytes, then waits for the close.
"""
import socket
import struct
import sys
import time


def order(ident, symbol, side, note_kind, note, price, qty):
    return (struct.pack("<i", ident) + symbol + b"\0" + side + struct.pack("<IB", len(note), note_kind) + note +
            struct.pack("<d", price) + struct.pack("<hh", *qty))


def read_order(sock, buffered):
    """One order from the stream (its exact bytes), or None at the end."""
    def need(n):
        nonlocal buffered
        while len(buffered) < n:
            data = sock.recv(65536)
            if not data:
                return False
            buffered += data
        return True
    if not need(4):
        return None, buffered
    pos = 4
    while True:
        if not need(pos + 1):
            return None, buffered
        if buffered[pos] == 0:
            break
        pos += 1
    pos += 1 + 1
    if not need(pos + 5):
        return None, buffered
    length = struct.unpack_from("<I", buffered, pos)[0]
    pos += 5 + length + 8 + 4
    if not need(pos):
        return None, buffered
    return buffered[:pos], buffered[pos:]


def wait_for_close(sock):
    sock.settimeout(20)
    try:
        while sock.recv(65536):
            pass
        print("closed", flush=True)
    except (ConnectionResetError, socket.timeout) as e:
        print("closed" if isinstance(e, ConnectionResetError) else "timeout", flush=True)


def main():
    sock = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    scenario = sys.argv[2]
    if scenario == "orders":
        first = order(1, b"EURUSD", b"B", ord("T"), b"first note", 1.0825, (1, 2))
        second = order(2, b"", b"S", ord("B"), b"\x00\xff", -3.5, (-1, 0))
        third = order(3, b"GBPUSD", b"B", 0, b"x" * 5000, 1.25, (7, 8))
        sock.sendall(first + second)
        for i in range(0, len(third), 1000):
            time.sleep(0.05)
            sock.sendall(third[i:i + 1000])
        sock.settimeout(20)
        buffered = b""
        while True:
            one, buffered = read_order(sock, buffered)
            if one is None:
                print("closed", flush=True)
                return 0
            print("order", one.hex(), flush=True)
    if scenario == "oversized":
        sock.sendall(struct.pack("<i", 9) + b"X\0" + b"B" + struct.pack("<IB", 0xFFFFFFFF, 0) + b"data")
        wait_for_close(sock)
        return 0
    if scenario == "raw":
        sock.sendall(b"\x01\x02\x03\x04")
        wait_for_close(sock)
        return 0
    raise SystemExit("unknown scenario " + scenario)


if __name__ == "__main__":
    sys.exit(main())
