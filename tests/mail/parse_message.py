"""Reads composed mail data (as written after DATA) from stdin and describes it as JSON.

The data is checked the way an SMTP server and a mail reader see it: every line ends in
CR LF and holds at most 998 bytes, the data ends with the dot line, dot-stuffing is undone,
and the message is parsed with Python's email package (policy default). Attachments are
reported by name, type, size and SHA-256 of the decoded bytes; uuencoded ones are decoded
by the session's variant (a short last group is written as 2 or 3 characters plus "=").
"""
import hashlib
import json
import re
import sys
from email import message_from_bytes, policy
from email._header_value_parser import get_phrase

raw = sys.stdin.buffer.read()
problems = []
if not raw.endswith(b"\r\n.\r\n"):
    problems.append("data does not end with CR LF . CR LF")
lines = raw.split(b"\r\n")
if lines[-1] != b"":
    problems.append("last line has no CR LF")
for number, line in enumerate(lines[:-1], 1):
    if b"\r" in line or b"\n" in line:
        problems.append(f"line {number} holds a bare CR or LF")
    if len(line) > 998:
        problems.append(f"line {number} has {len(line)} bytes")
body_lines = [line[1:] if line.startswith(b".") else line for line in lines[:-2]]
message = message_from_bytes(b"\r\n".join(body_lines) + b"\r\n", policy=policy.default)


def addresses(header):
    value = message[header]
    if value is None:
        return []
    return [{"name": a.display_name, "address": a.addr_spec} for a in value.addresses]


def uudecode_variant(block):
    data = bytearray()
    for line in block:
        count = (line[0] - 32) & 63
        # "=" is also a digit (29): the byte count says how many characters are digits.
        used = count // 3 * 4 + (count % 3 + 1 if count % 3 else 0)
        digits = [(c - 32) & 63 for c in line[1:1 + used]]
        decoded = bytearray()
        for i in range(0, len(digits), 4):
            group = digits[i:i + 4] + [0] * (4 - len(digits[i:i + 4]))
            value = group[0] << 18 | group[1] << 12 | group[2] << 6 | group[3]
            decoded += value.to_bytes(3, "big")
        data += decoded[:count]
    return bytes(data)


def describe(name, content_type, payload):
    return {"name": name, "type": content_type, "size": len(payload),
            "sha256": hashlib.sha256(payload).hexdigest()}


attachments = []
texts = []
for part in message.walk():
    if part.is_multipart():
        continue
    if part.get_content_disposition() == "attachment":
        attachments.append(describe(part.get_filename(), part.get_content_type(),
                                    part.get_payload(decode=True)))
        attachments[-1]["content_id"] = part.get("Content-ID")
    else:
        texts.append({"type": part.get_content_type(), "charset": part.get_content_charset(),
                      "text": part.get_content()})

# Without MIME the attachments follow the text as begin/end blocks.
if message.get("MIME-Version") is None:
    text_lines = message.get_payload(decode=True).split(b"\r\n")
    i = 0
    while i < len(text_lines):
        if text_lines[i].startswith(b"begin 600 "):
            end = text_lines.index(b"end", i)
            attachments.append(describe(text_lines[i][10:].decode("latin-1"), None,
                                        uudecode_variant(text_lines[i + 1:end])))
            i = end
        i += 1


def list_ids():
    """Each List-Id as RFC 2919 writes it: an optional phrase (decoded), then <label.domain>."""
    found = []
    for name, raw in message.raw_items():
        if name.lower() != "list-id":
            continue
        value = re.sub(r"\r?\n", "", raw).strip()
        phrase = ""
        if not value.startswith("<"):
            token, value = get_phrase(value)
            phrase = str(token.value).strip()
            problems.extend(f"List-Id phrase: {d}" for d in token.all_defects)
        match = re.fullmatch(r"\s*<([a-z0-9-]{1,63}(?:\.[a-z0-9-]+)+)>\s*", value)
        if not match:
            problems.append(f"List-Id is not <label.domain>: {raw!r}")
        found.append({"phrase": phrase, "id": match.group(1) if match else None})
    return found


json.dump({"problems": problems, "defects": [str(d) for d in message.defects],
           "from": addresses("From"), "to": addresses("To"), "cc": addresses("Cc"),
           "subject": message["Subject"], "list_ids": list_ids(), "content_type": message.get_content_type(),
           "texts": texts, "attachments": attachments}, sys.stdout, ensure_ascii=False)
