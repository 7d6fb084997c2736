#!/usr/bin/python3
"""Independent look at a message as the SMTP server stored it.

usage: check_received.py MESSAGE.eml
Prints JSON: line ends that are not CR LF, the longest line, the subject, the Message-ID with
the number of defects the parser found in it, and the SHA-256 of every attachment after
decoding, by file name.
"""
import email
import hashlib
import json
import re
import sys
from email import policy

raw = open(sys.argv[1], "rb").read()
bare = len(re.findall(rb"(?<!\r)\n", raw)) + len(re.findall(rb"\r(?!\n)", raw))
longest = max((len(line) for line in raw.split(b"\r\n")), default=0)
message = email.message_from_bytes(raw, policy=policy.default)
attachments = {}
for part in message.walk():
    name = part.get_filename()
    if name:
        attachments[name] = hashlib.sha256(part.get_payload(decode=True)).hexdigest()
message_id = message["message-id"]
print(json.dumps({"bare_line_ends": bare, "longest_line": longest, "subject": str(message["subject"]),
                  "attachments": attachments, "message_id": str(message_id) if message_id else None,
                  "message_id_defects": len(message_id.defects) if message_id else None}))
