#!/usr/bin/env python3
"""A terminal's expert as the panel sees it, written with the standard library only: it connects to the
panel's port and exchanges NUL-terminated texts. Commands come one per line on standard input; each answer
is one line on standard output.

  connect PORT    -> "connected" or "refused"
  send TEXT       -> "sent" (TEXT and one NUL go out)
  recv            -> "recv HEX" (one text up to and with its NUL), or "eof", or "timeout"
  close           -> "closed"
  quit
"""
import socket
import sys

sock = None
pending = b""


def answer(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def receive_one(timeout):
    global pending
    sock.settimeout(timeout)
    while b"\0" not in pending:
        try:
            chunk = sock.recv(4096)
        except socket.timeout:
            return "timeout"
        if not chunk:
            return "eof"
        pending += chunk
    text, _, pending = pending.partition(b"\0")
    return "recv " + (text + b"\0").hex()


for raw in sys.stdin:
    command, _, argument = raw.rstrip("\n").partition(" ")
    if command == "connect":
        try:
            sock = socket.create_connection(("127.0.0.1", int(argument)), timeout=10)
            answer("connected")
        except OSError:
            answer("refused")
    elif command == "send":
        sock.sendall(argument.encode("utf-8") + b"\0")
        answer("sent")
    elif command == "recv":
        answer(receive_one(20))
    elif command == "close":
        sock.close()
        sock = None
        answer("closed")
    elif command == "quit":
        break
    else:
        answer("unknown " + command)
