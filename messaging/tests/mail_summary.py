"""Reads one stored mail with Python's email package and prints what it found, one "key hex(value)" line each.

Usage: mail_summary.py MAILFILE

A peer that shares no code with the library: the mail is parsed here as any mail reader would parse it.
"""
import email.policy
import re
import sys
from email.parser import BytesParser


def out(key, value):
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogateescape")
    print(key, value.hex())


def addresses(header):
    if header is None:
        return ""
    return ";".join(f"{a.display_name}|{a.addr_spec}" for a in header.addresses)


def main():
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    message = BytesParser(policy=email.policy.default).parsebytes(raw)
    out("from", addresses(message["From"]))
    out("to", addresses(message["To"]))
    out("cc", addresses(message["Cc"]))
    out("bcc", "present" if "Bcc" in message else "absent")
    out("subject", str(message["Subject"]))
    out("mailer", str(message["X-Mailer"]))
    out("mime_version", str(message["MIME-Version"]))
    out("mail_from", str(message["X-MailFrom"]))
    out("rcpt_to", str(message["X-RcptTo"]))
    date = message["Date"]
    form = r"[A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} [+-]\d{4}"
    out("date_form", "ok" if date is not None and re.fullmatch(form, str(date)) else f"bad: {date}")
    out("date_epoch", str(int(date.datetime.timestamp())) if date is not None and date.datetime else "")
    defects = list(message.defects)
    parts = []
    for part in message.walk():
        defects += part.defects
        if part.is_multipart():
            continue
        parts.append(part)
    out("content_type", message.get_content_type())
    out("defects", ",".join(type(d).__name__ for d in defects))
    out("parts", str(len(parts)))
    for i, part in enumerate(parts):
        out(f"part{i}_type", part.get_content_type())
        out(f"part{i}_filename", part.get_filename() or "")
        out(f"part{i}_bytes", part.get_payload(decode=True))


main()
