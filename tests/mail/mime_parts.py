#!/usr/bin/python3
"""How a mail reader sees a stored message: its MIME tree, its bodies and its list headers.

usage: mime_parts.py MESSAGE.eml
Prints JSON: "tree" (content types, children in brackets, e.g.
"multipart/mixed[multipart/alternative[text/plain,text/html],application/pdf]"), the text of
get_body(('plain',)) and get_body(('html',)) (None when there is none), the Content-IDs the
HTML refers to that its multipart/related does not hold, the parser's defects, and the
List-Unsubscribe and List-Unsubscribe-Post headers.
"""
import json
import re
import sys
from email import message_from_bytes, policy

message = message_from_bytes(open(sys.argv[1], "rb").read(), policy=policy.default)


def tree(part):
    if part.is_multipart():
        return part.get_content_type() + "[" + ",".join(tree(p) for p in part.iter_parts()) + "]"
    return part.get_content_type()


def body(kind):
    part = message.get_body(preferencelist=(kind,))
    return None if part is None else part.get_content()


html = body("html")
content_ids = {str(p["Content-ID"]).strip("<>") for p in message.walk() if p["Content-ID"]}
referenced = set(re.findall(r'cid:([^"\'>\s]+)', html or ""))
defects = [str(d) for p in message.walk() for d in p.defects]

header = lambda name: None if message[name] is None else str(message[name])
json.dump({"tree": tree(message), "plain": body("plain"), "html": html,
           "missing_cids": sorted(referenced - content_ids), "defects": defects,
           "list_unsubscribe": header("List-Unsubscribe"),
           "list_unsubscribe_post": header("List-Unsubscribe-Post")}, sys.stdout, ensure_ascii=False)
