#!/usr/bin/python3
"""Reads a message as a server stores it from stdin and lists its attachments as JSON.

For each attachment: the file name a mail reader shows (Python's email, policy default),
the decoded "name" parameter of its Content-Type, and the size of its decoded content.
"""
import json
import sys
from email import message_from_bytes, policy

message = message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
attachments = []
for part in message.walk():
    if part.get_content_disposition() == "attachment":
        attachments.append({"filename": part.get_filename(),
                            "name": part["content-type"].params.get("name"),
                            "size": len(part.get_payload(decode=True))})
json.dump(attachments, sys.stdout, ensure_ascii=False)
