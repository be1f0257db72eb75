#!/usr/bin/env python3
"""A DNS-over-TCP server for the tests, written with the Python standard library only, that answers with the
faults a hostile or broken server could send.

    dns_server.py SCENARIO

Listens on 127.0.0.1 (a port the system chooses, printed first as "port N"), takes one connection and
answers each query (2-byte length prefix) by the scenario; every query is printed as "query <hex>" first.
The first query is answered with the scenario's fault; every later one with a plain A record 192.0.2.7, so
a test can show that the connection goes on.
"""
import socket
import struct
import sys
import time


def name(dotted):
    out = b""
    for label in dotted.split("."):
        out += bytes([len(label)]) + label.encode()
    return out + b"\0"


def header(qid, answers, flags=0x8180):
    return struct.pack(">HHHHHH", qid, flags, 1, answers, 0, 0)


def question_of(query):
    """The question section of a query (its name and type/class), as it was sent."""
    end = 12
    while query[end] != 0:
        end += 1 + query[end]
    return query[12:end + 5]


def a_record(rdata=bytes([192, 0, 2, 7]), owner=b"\xc0\x0c"):
    return owner + struct.pack(">HHIH", 1, 1, 60, len(rdata)) + rdata


def fault(scenario, qid, question):
    if scenario == "good":
        return header(qid, 1) + question + a_record()
    if scenario == "forward_pointer":
        # The answer's owner points at bytes after itself.
        return header(qid, 1) + question + b"\xc0\x40" + struct.pack(">HHIH", 1, 1, 60, 4) + bytes(4)
    if scenario == "pointer_loop":
        # A name whose pointer lands on itself.
        at = 12 + len(question)
        return header(qid, 1) + question + struct.pack(">H", 0xC000 | at) + struct.pack(">HHIH", 1, 1, 60, 4) + bytes(4)
    if scenario == "label_64":
        return header(qid, 1) + question + bytes([64]) + b"a" * 64 + b"\0" + struct.pack(">HHIH", 1, 1, 60, 4) + bytes(4)
    if scenario == "name_of_300":
        owner = b"".join(bytes([60]) + b"b" * 60 for _ in range(5)) + b"\0"
        return header(qid, 1) + question + owner + struct.pack(">HHIH", 1, 1, 60, 4) + bytes(4)
    if scenario == "rdata_past_end":
        return header(qid, 1) + question + b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 200) + bytes(4)
    if scenario == "more_answers_than_sent":
        return header(qid, 3) + question + a_record()
    if scenario == "wrong_id":
        return header((qid + 1) & 0xFFFF, 1) + question + a_record()
    if scenario == "not_a_response":
        return header(qid, 0, flags=0x0100) + question
    raise SystemExit("unknown scenario " + scenario)


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        piece = conn.recv(n - len(data))
        if not piece:
            return None
        data += piece
    return data


def main():
    scenario = sys.argv[1]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("port", listener.getsockname()[1], flush=True)
    conn, _ = listener.accept()
    conn.settimeout(30)
    first = True
    while True:
        prefix = read_exactly(conn, 2)
        if prefix is None:
            return 0
        query = read_exactly(conn, struct.unpack(">H", prefix)[0])
        if query is None:
            return 0
        print("query", query.hex(), flush=True)
        qid = struct.unpack(">H", query[:2])[0]
        answer = fault(scenario if first else "good", qid, question_of(query))
        first = False
        wire = struct.pack(">H", len(answer)) + answer
        # Byte by byte, so the answer arrives over many reads.
        for i in range(len(wire)):
            conn.sendall(wire[i:i + 1])
            if i % 7 == 0:
                time.sleep(0.001)


if __name__ == "__main__":
    sys.exit(main())
