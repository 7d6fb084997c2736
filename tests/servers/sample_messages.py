#!/usr/bin/python3
"""Messages that reach a sender's mailbox besides the reports the mail host's Postfix makes: the
forms other mail servers use, replies that are no reports, and damaged ones. Each returns the
message as bytes with CR LF line ends; write_all puts them into a folder for mailhost.py drop.

usage: sample_messages.py OUT_DIR SENDER RECIPIENT MESSAGE_ID RUN_HEADER
  SENDER      the sender the mail went out from (absender-1@verein.example.com)
  RECIPIENT   the recipient the report or reply is about (one beyond ASCII suits "global")
  MESSAGE_ID  the Message-ID of the mail that went out, with angle brackets
  RUN_HEADER  the value of its X-Brevanto-Lauf header
"""
import base64
import os
import sys

DATE = "Wed, 16 Dec 2026 10:00:00 +0000"


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def original(sender, recipient, message_id, run_header, body="Hallo,\n\ndies ist der Rundbrief.\n"):
    return (f"From: {sender}\nTo: {recipient}\nSubject: Rundbrief\nDate: {DATE}\nMessage-ID: {message_id}\n"
            f"X-Brevanto-Lauf: {run_header}\nMIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n{body}")


def exim(sender, recipient, message_id, run_header):
    """Exim's own form: no report part, the failed address in X-Failed-Recipients."""
    return crlf(f"""Return-path: <>
From: Mail Delivery System <Mailer-Daemon@mx.exim.test>
To: {sender}
Subject: Mail delivery failed: returning message to sender
Message-Id: <E1exim-0001@mx.exim.test>
Date: {DATE}
X-Failed-Recipients: {recipient}
Auto-Submitted: auto-replied

This message was created automatically by mail delivery software.

A message that you sent could not be delivered to one or more of its
recipients. This is a permanent error. The following address(es) failed:

  {recipient}
    host mx.exim.test [192.0.2.25]
    SMTP error from remote mail server after RCPT TO:<{recipient}>:
    550 5.1.1 <{recipient}>: Recipient address rejected: User unknown

------ This is a copy of the message, including all the headers. ------

{original(sender, recipient, message_id, run_header)}""")


def vacation(sender, recipient, message_id, run_header):
    """An automatic reply (RFC 3834) that is no delivery report."""
    return crlf(f"""From: {recipient}
To: {sender}
Subject: Abwesenheitsnotiz: Rundbrief
Date: {DATE}
Message-ID: <urlaub-1@reply.test>
In-Reply-To: {message_id}
References: {message_id}
Auto-Submitted: auto-replied
X-Autoreply: yes
Content-Type: text/plain; charset=utf-8

Ich bin bis zum 5. Januar nicht im Büro. Ihre Nachricht wird nicht weitergeleitet.
""")


def unrelated(sender, recipient, message_id, run_header):
    return crlf(f"""From: Kunde <kunde@example.org>
To: {sender}
Subject: Frage zur Rechnung
Date: {DATE}
Message-ID: <frage-1@example.org>
Content-Type: text/plain; charset=utf-8

Guten Tag, wann kommt die Rechnung?
""")


def report(sender, recipient, returned, report_id, status="5.1.1", action="failed",
           returned_type="text/rfc822-headers", status_type="message/delivery-status", boundary="REPORT-BOUNDARY"):
    return crlf(f"""From: Mail Delivery System <MAILER-DAEMON@mx.report.test>
To: {sender}
Subject: Undelivered Mail Returned to Sender
Date: {DATE}
Message-ID: <{report_id}@mx.report.test>
Auto-Submitted: auto-replied
MIME-Version: 1.0
Content-Type: multipart/report; report-type=delivery-status; boundary="{boundary}"

--{boundary}
Content-Type: text/plain; charset=utf-8

Your message could not be delivered.

--{boundary}
Content-Type: {status_type}

Reporting-MTA: dns; mx.report.test

Final-Recipient: rfc822; {recipient}
Action: {action}
Status: {status}
Diagnostic-Code: smtp; 550 {status} mailbox unavailable

--{boundary}
Content-Type: {returned_type}

{returned}
--{boundary}--
""")


def headers_only(sender, recipient, message_id, run_header):
    """The identifying headers only in the returned headers part; Final-Recipient names another
    address, as after forwarding."""
    headers = original(sender, recipient, message_id, run_header).split("\n\n", 1)[0] + "\n"
    return report(sender, "weitergeleitet@forward.test", headers, "report-headers-only")


def global_status(sender, recipient, message_id, run_header):
    """RFC 6533: the report part in UTF-8, for an address beyond ASCII."""
    headers = original(sender, recipient, message_id, run_header).split("\n\n", 1)[0] + "\n"
    return report(sender, recipient, headers, "report-global", status_type="message/global-delivery-status",
                  returned_type="message/global-headers")


def large(sender, recipient, message_id, run_header, size=10 * 1024 * 1024):
    """A report returning the whole message, with an attachment of `size` bytes."""
    attachment = base64.encodebytes(os.urandom(size * 3 // 4)).decode()
    body = (f"From: {sender}\nTo: {recipient}\nSubject: Rundbrief\nDate: {DATE}\nMessage-ID: {message_id}\n"
            f"X-Brevanto-Lauf: {run_header}\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"ANLAGE\"\n\n"
            f"--ANLAGE\nContent-Type: text/plain\n\nHallo\n\n--ANLAGE\nContent-Type: application/octet-stream\n"
            f"Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=\"katalog.bin\"\n\n"
            f"{attachment}--ANLAGE--\n")
    return report(sender, recipient, body, "report-large", returned_type="message/rfc822")


def damaged(sender, recipient, message_id, run_header):
    """A report whose MIME structure is broken: a part header without colon, a report cut off,
    undecodable base64 and no closing boundary."""
    return crlf(f"""From: MAILER-DAEMON@mx.broken.test
To: {sender}
Subject: Undelivered Mail
Auto-Submitted: auto-replied
MIME-Version: 1.0
Content-Type: multipart/report; report-type=delivery-status; boundary="BROKEN"

--BROKEN
Content-Type: message/delivery-status
Kaputte Kopfzeile ohne Doppelpunkt

Final-Recipient: rfc822; {recipient}
Action: fai
--BROKEN
Content-Type: message/rfc822
Content-Transfer-Encoding: base64

%%% kein base64 %%%
""")


SAMPLES = {"exim": exim, "vacation": vacation, "unrelated": unrelated, "headers-only": headers_only,
           "global": global_status, "large": large, "damaged": damaged}


def write_all(out_dir, sender, recipient, message_id, run_header):
    """Writes every sample as OUT_DIR/<name>.eml and returns the paths."""
    paths = []
    for name, make in SAMPLES.items():
        path = os.path.join(out_dir, name + ".eml")
        with open(path, "wb") as f:
            f.write(make(sender, recipient, message_id, run_header))
        paths.append(path)
    return paths


if __name__ == "__main__":
    for written in write_all(*sys.argv[1:6]):
        print(written)
