#!/usr/bin/python3
"""Describes a stored mail as a mail reader sees it (Python's email, policy default), as JSON:
subject, From and To with their display names, how many addresses a strict reader finds in
the raw To line (email.utils.getaddresses, encoded words left encoded), List-Unsubscribe
headers, the Message-ID and the run header, the text and HTML bodies, and the text of every PDF attachment (read back with
pdftotext).

usage: read_mail.py MESSAGE.eml
"""
import json
import subprocess
import sys
import tempfile
from email import message_from_bytes, policy
from email.utils import getaddresses

message = message_from_bytes(open(sys.argv[1], "rb").read(), policy=policy.default)


def body(kind):
    part = message.get_body(preferencelist=(kind,))
    return part.get_content() if part is not None and part.get_content_type() == "text/" + kind else None


pdfs = {}
for part in message.walk():
    name = part.get_filename()
    if name and name.lower().endswith(".pdf"):
        with tempfile.NamedTemporaryFile(suffix=".pdf") as pdf:
            pdf.write(part.get_payload(decode=True))
            pdf.flush()
            pdfs[name] = subprocess.run(["pdftotext", pdf.name, "-"], check=True, capture_output=True,
                                        text=True).stdout


def first_address(name):
    header = message[name]
    return header.addresses[0] if header is not None and header.addresses else None


sender = first_address("from")
to = first_address("to")
print(json.dumps({
    "subject": str(message["subject"]),
    "message_id": str(message["Message-ID"]),
    "run_header": str(message["X-Brevanto-Lauf"]),
    "from_name": sender.display_name if sender else None,
    "to_name": to.display_name if to else None,
    "to_count": len(message["to"].addresses) if message["to"] is not None else 0,
    "to_count_strict": len(getaddresses([dict(message.raw_items()).get("To", "")])),
    "to_address": to.addr_spec if to else None,
    "list_unsubscribe": str(message["list-unsubscribe"]) if message["list-unsubscribe"] else None,
    "list_unsubscribe_post": str(message["list-unsubscribe-post"]) if message["list-unsubscribe-post"] else None,
    "plain": body("plain"),
    "html": body("html"),
    "pdfs": pdfs,
}))
