#!/usr/bin/env python3
"""A DG peer (protocol 30000) written with the Python standard library only, so that it shares nothing with
the library's own codec: frames are built and taken apart here from the wire layout.

    dg_peer.py PORT

Connects to 127.0.0.1:PORT and then follows commands on standard input, one per line:

    send TYPE [id=N] [flags=N] [Field=VALUE ...]    one message of class DG, or of a class declared below
    declare CLASS NUMBER TYPE NUMBER Field:KIND ...  a further message type (KIND: STRING LONG SHORT WORD
                                                    DWORD BYTE CHARn BUFFER FILE)
    close                                           ends the connection

VALUE is decimal for numbers and hexadecimal for STRING, CHAR and BYTE strings; a BUFFER is KIND:HEX (a kind
byte as hex, then the data); a FILE is SOURCE:DESTINATION:SOURCEKIND:DESTKIND:TYPE:STATUS:CONTENT with the
texts, kinds and content in hex. Fields not given keep the presets (0, empty, a space for BYTE, spaces for
CHAR). Every message received is written to standard output as one line:

    recv TYPE id=N flags=N Field=VALUE ...

in the same notation (a received FILE shows its content as far as it arrived), and "closed" when the
connection ends. Numbers travel little-endian, as the library's default converter writes them.
"""
import os
import select
import socket
import struct
import sys
import time

DG = 30000

# name -> (number, [(field, kind, count)])
TYPES = {}
BY_NUMBER = {}


def declare(class_number, name, number, fields):
    TYPES[name] = (class_number, number, fields)
    BY_NUMBER[(class_number, number)] = name


def dg(name, number, spec):
    fields = []
    for item in spec.split():
        field, kind = item.split(":")
        fields.append((field, kind))
    declare(DG, name, number, fields)


dg("SendFile", 1, "Command:STRING Identity:LONG NbFiles:SHORT NbFile:SHORT File:FILE")
dg("GetFiles", 2, "Command:STRING Identity:LONG FileNames:STRING LocalRepertory:STRING FileType:CHAR1 "
   "LocalFileLoc:CHAR1 DistantFileLoc:CHAR1")
dg("GetFile", 3, "Command:STRING Identity:LONG FileName:STRING DestName:STRING FileType:CHAR1 "
   "LocalFileLoc:CHAR1 DistantFileLoc:CHAR1")
dg("RemoveFiles", 4, "Command:STRING Identity:LONG FileNames:STRING FileLoc:CHAR1")
dg("RenameFile", 5, "Command:STRING Identity:LONG OldName:STRING NewName:STRING FileLoc:CHAR1")
dg("FileReply", 6, "Command:STRING Identity:LONG FileName:STRING NbFiles:SHORT NbFile:SHORT Error:LONG")
dg("ChangeDir", 7, "Command:STRING Identity:LONG NewDir:STRING FileLoc:CHAR1")
dg("MakeDir", 8, "Command:STRING Identity:LONG Dir:STRING FileLoc:CHAR1")
dg("RemoveDir", 9, "Command:STRING Identity:LONG Dir:STRING FileLoc:CHAR1")
dg("GetDir", 10, "Command:STRING Identity:LONG FileLoc:CHAR1")
dg("DirReply", 11, "Command:STRING Identity:LONG Dir:STRING Error:LONG")
dg("PutError", 12, "Param:STRING Identity:LONG Stop:SHORT Error:LONG")
dg("AckMessage", 13, "Identity:LONG Date:DWORD Hour:DWORD Error:LONG")
dg("SendClassConnection", 14, "Name:STRING Port:WORD Code:WORD TableName:STRING FromTo:BYTE")
dg("ReplyClassConnection", 15, "Name:STRING Error:LONG")
dg("List", 16, "Command:STRING Identity:LONG Name:STRING FileLoc:CHAR1")
dg("ListReply", 17, "Command:STRING Identity:LONG Name:STRING Access:STRING Date:STRING Type:BYTE Size:LONG "
   "NbFiles:SHORT NbFile:SHORT")
dg("Dir", 18, "Command:STRING Identity:LONG Name:STRING FileLoc:CHAR1")
dg("GDirReply", 19, "Command:STRING Identity:LONG Buffer:BUFFER")

NUMBERS = {"LONG": "<i", "DWORD": "<I", "SHORT": "<h", "WORD": "<H"}


def stamp():
    t = time.localtime()
    return (t.tm_year - 1990) * 1000 + t.tm_yday, t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec


def encode_value(kind, text):
    """The wire bytes of one value given in the command notation (None: the preset)."""
    if kind in NUMBERS:
        return struct.pack(NUMBERS[kind], int(text) if text is not None else 0)
    if kind == "BYTE":
        return bytes.fromhex(text) if text is not None else b" "
    if kind.startswith("CHAR"):
        n = int(kind[4:])
        data = bytes.fromhex(text) if text is not None else b" " * n
        return (data + b" " * n)[:n]
    if kind == "STRING":
        return (bytes.fromhex(text) if text is not None else b"") + b"\0"
    if kind == "BUFFER":
        if text is None:
            return struct.pack("<IB", 0, 0)
        kind_hex, data_hex = text.split(":")
        data = bytes.fromhex(data_hex)
        return struct.pack("<IB", len(data), int(kind_hex, 16)) + data
    if kind == "FILE":
        if text is None:
            return bytes(251)
        src, dst, skind, dkind, ftype, status, content = text.split(":")
        content = bytes.fromhex(content)
        head = bytes.fromhex(src).ljust(120, b"\0") + bytes.fromhex(dst).ljust(120, b"\0")
        head += bytes.fromhex(skind) + bytes.fromhex(dkind) + bytes.fromhex(ftype)
        head += struct.pack("<II", len(content), int(status))
        return head + content
    raise ValueError(kind)


def frames_of(message_id, class_number, type_number, flags, payload):
    """Frames of at most 4096 bytes; values are never split here only because the tests keep them small."""
    date, hour = stamp()
    frames = []
    counter = 1
    offset = 0
    while True:
        if counter == 1:
            head = struct.pack("<HIhhHB", message_id, len(payload), class_number, type_number, counter, flags)
            head += struct.pack("<6I", 0, 0, date, hour, date, hour)
        else:
            head = struct.pack("<HIhhH", message_id, len(payload), class_number, type_number, counter)
        room = 4096 - 2 - len(head)
        piece = payload[offset:offset + room]
        offset += len(piece)
        frames.append(struct.pack("<H", 2 + len(head) + len(piece)) + head + piece)
        counter += 1
        if offset >= len(payload):
            return frames


class Incoming:
    """Reassembles messages from frames and decodes them by the known layouts."""

    def __init__(self):
        self.buffer = b""
        self.underway = {}

    def feed(self, data):
        self.buffer += data
        done = []
        while len(self.buffer) >= 2:
            length = max(struct.unpack_from("<H", self.buffer)[0], 2)
            if len(self.buffer) < length:
                break
            frame, self.buffer = self.buffer[:length], self.buffer[length:]
            message = self.frame(frame)
            if message:
                done.append(message)
        return done

    def frame(self, frame):
        mid, size, cls, typ, counter = struct.unpack_from("<HIhhH", frame, 2)
        if mid not in self.underway:
            flags = frame[14]
            self.underway[mid] = {"cls": cls, "type": typ, "flags": flags, "size": size, "data": frame[39:]}
        else:
            self.underway[mid]["data"] += frame[14:]
        entry = self.underway[mid]
        if len(entry["data"]) < entry["size"]:
            return None
        del self.underway[mid]
        return mid, entry

    @staticmethod
    def decode(mid, entry):
        name = BY_NUMBER.get((entry["cls"], entry["type"]), "unknown%d_%d" % (entry["cls"], entry["type"]))
        parts = ["recv", name, "id=%d" % mid, "flags=%d" % entry["flags"]]
        if name.startswith("unknown"):
            return " ".join(parts + ["raw=" + entry["data"].hex()])
        data = entry["data"]
        pos = 0
        for field, kind in TYPES[name][2]:
            if kind in NUMBERS:
                value = struct.unpack_from(NUMBERS[kind], data, pos)[0]
                pos += struct.calcsize(NUMBERS[kind])
                parts.append("%s=%d" % (field, value))
            elif kind == "BYTE":
                parts.append("%s=%s" % (field, data[pos:pos + 1].hex()))
                pos += 1
            elif kind.startswith("CHAR"):
                n = int(kind[4:])
                parts.append("%s=%s" % (field, data[pos:pos + n].hex()))
                pos += n
            elif kind == "STRING":
                end = data.index(b"\0", pos)
                parts.append("%s=%s" % (field, data[pos:end].hex()))
                pos = end + 1
            elif kind == "BUFFER":
                length, k = struct.unpack_from("<IB", data, pos)
                pos += 5
                parts.append("%s=%02x:%s" % (field, k, data[pos:pos + length].hex()))
                pos += length
            elif kind == "FILE":
                head = data[pos:pos + 251]
                pos += 251
                size, status = struct.unpack_from("<II", head, 243)
                content = data[pos:pos + size]
                pos += len(content)
                parts.append("%s=%s:%s:%s:%s:%s:%d:%s" % (
                    field, head[:120].rstrip(b"\0").hex(), head[120:240].rstrip(b"\0").hex(),
                    head[240:241].hex(), head[241:242].hex(), head[242:243].hex(), status, content.hex()))
        return " ".join(parts)


def send_command(sock, words, next_id):
    name = words[1]
    class_number, type_number, fields = TYPES[name]
    given = {}
    message_id = next_id
    flags = 0
    for word in words[2:]:
        key, value = word.split("=", 1)
        if key == "id":
            message_id = int(value)
        elif key == "flags":
            flags = int(value)
        else:
            given[key] = value
    payload = b"".join(encode_value(kind, given.get(field)) for field, kind in fields)
    for frame in frames_of(message_id, class_number, type_number, flags, payload):
        sock.sendall(frame)


def main():
    sock = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    incoming = Incoming()
    next_id = 1000
    stdin_open = True
    pending = b""
    while True:
        watched = [sock] + ([sys.stdin] if stdin_open else [])
        ready, _, _ = select.select(watched, [], [], 30.0)
        if not ready:
            print("idle", flush=True)
            return 1
        if sock in ready:
            data = sock.recv(65536)
            if not data:
                print("closed", flush=True)
                return 0
            for mid, entry in incoming.feed(data):
                print(Incoming.decode(mid, entry), flush=True)
        if sys.stdin in ready:
            # Read the descriptor itself: a buffered readline would keep further lines where select
            # cannot see them.
            data = os.read(sys.stdin.fileno(), 65536)
            if not data:
                stdin_open = False
                continue
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                words = line.decode().split()
                if not words:
                    continue
                if words[0] == "close":
                    sock.close()
                    print("closed", flush=True)
                    return 0
                if words[0] == "declare":
                    fields = [tuple(f.split(":")) for f in words[5:]]
                    declare(int(words[2]), words[3], int(words[4]), fields)
                elif words[0] == "send":
                    send_command(sock, words, next_id)
                    next_id += 1


if __name__ == "__main__":
    sys.exit(main())
