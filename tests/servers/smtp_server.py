#!/usr/bin/python3
"""SMTP servers for the transport tests: aiosmtpd listeners with chosen behaviours plus a few
scripted raw servers, all in one process on 127.0.0.1 with ports chosen by the system.

usage: smtp_server.py STATE_DIR CERT_FILE KEY_FILE TLS_HOST

Listeners are on 127.0.0.1, except those on the well-known ports 465 (TLS from the start) and
587 (submission): they get an address of their own (TLS_HOST).

Writes STATE_DIR/smtp.json ({"kind": port, ...}) once every listener is up. Each received message
is stored as spool/<kind>/<n>.eml with <n>.json (envelope, EHLO name, AUTH user, TLS) written
last; each connection leaves spool/<kind>/session-<n>.json with every command line it sent.
"""
import asyncio
import itertools
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult

STATE_DIR, CERT_FILE, KEY_FILE, TLS_HOST = sys.argv[1:5]
SPOOL = os.path.join(STATE_DIR, "spool")
counter = itertools.count(1)


def write_json_last(folder, stem, data, raw=None):
    """Data first, metadata last under its final name, so a test that sees the .json sees it all."""
    os.makedirs(folder, exist_ok=True)
    if raw is not None:
        with open(os.path.join(folder, stem + ".eml"), "wb") as f:
            f.write(raw)
    tmp = os.path.join(folder, stem + ".tmp")
    with open(tmp, "w") as f:
        json.dump(data, f)
    os.replace(tmp, os.path.join(folder, stem + ".json"))


# Which AUTH line EHLO advertises (None: no AUTH line) and which faults a listener has.
KINDS = {
    "plain": dict(auth=None),
    "auth": dict(auth="AUTH LOGIN PLAIN", auth_required=True),
    "auth_plain_first": dict(auth="AUTH PLAIN LOGIN", auth_required=True),
    "auth_plain_only": dict(auth="AUTH PLAIN", auth_required=True),
    "auth_param": dict(auth="AUTH LOGIN PLAIN", extra="AUTH=LOGIN", auth_required=True),
    "starttls": dict(auth="AUTH LOGIN PLAIN", starttls=True, auth_required=True),
    "implicit_tls": dict(auth="AUTH LOGIN PLAIN", implicit_tls=True, auth_required=True),
    # Submission on port 587 of the TLS address: STARTTLS, login only after it.
    "submission": dict(auth="AUTH LOGIN PLAIN", starttls=True, auth_required=True, port=587),
    "starttls_open": dict(auth=None, starttls=True),
    "pipelining": dict(auth="AUTH LOGIN PLAIN", pipelining=True),
    "ehlo_refused": dict(auth=None, ehlo_refused=True),
    "split_ehlo": dict(auth="AUTH LOGIN PLAIN", split_ehlo=True),
    "greeting_delay": dict(auth=None, greeting_delay=1.5),
    "close421": dict(auth=None, close_after=1),
}


class Handler:
    def __init__(self, kind, options):
        self.kind = kind
        self.options = options

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        responses = [r for r in responses if not r.startswith("250-AUTH")]
        caps = []
        if self.options.get("auth") and (server._tls_protocol or not self.options.get("starttls")):
            caps.append(self.options["auth"])
            if self.options.get("extra"):
                caps.append(self.options["extra"])
        if self.options.get("pipelining"):
            caps.append("PIPELINING")
        responses[-1:-1] = ["250-" + c for c in caps]
        if self.options.get("split_ehlo"):
            await server.push(responses[0])
            await asyncio.sleep(0.4)
            return responses[1:]
        return responses

    async def handle_MAIL(self, server, session, envelope, address, options):
        limit = self.options.get("close_after")
        if limit is not None and getattr(session, "delivered", 0) >= limit:
            await server.push("421 4.3.2 Service not available, closing transmission channel")
            server.transport.close()
            return "421 closing"  # not sent: the transport is closed
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        if "reject550" in address:
            return f"550 5.1.1 <{address}>: Recipient address rejected: User unknown"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        session.delivered = getattr(session, "delivered", 0) + 1
        auth = session.auth_data
        meta = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "ehlo": session.host_name,
            "auth_user": auth.login.decode() if auth is not None else None,
            "auth_mechanism": getattr(session, "auth_mechanism", None),
            "auth_param": getattr(envelope, "auth_param", None),
            "tls": server._tls_protocol is not None or self.options.get("implicit_tls", False),
        }
        write_json_last(os.path.join(SPOOL, self.kind), str(next(counter)), meta, envelope.original_content)
        return "250 OK: queued"


def authenticator(server, session, envelope, mechanism, auth_data):
    # Any user logs in with the password "secret-" + user name; "tester" also with "secret",
    # the password of the POP3 test server, and "müller§" with "Grüße§2026" in UTF-8.
    ok = auth_data.password == b"secret-" + auth_data.login or \
        (auth_data.login, auth_data.password) in ((b"tester", b"secret"),
                                                  ("müller§".encode(), "Grüße§2026".encode()))
    if ok:
        session.auth_mechanism = mechanism
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


class RecordingSMTP(SMTP):
    """aiosmtpd's SMTP that keeps every command line of the connection and the usual LOGIN prompts."""

    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"

    def __init__(self, handler, **kwargs):
        super().__init__(handler, **kwargs)
        self.kind_options = handler.options
        self.lines = []
        self.ahead = 0
        self.in_data = False

    def connection_made(self, transport):
        super().connection_made(transport)
        reader = self._reader
        if not getattr(reader, "recording", False):
            original = reader.readuntil

            async def readuntil(separator=b"\n"):
                line = await original(separator)
                if not self.in_data:
                    self.lines.append(line.decode("latin-1"))
                    # More commands already waiting: the client sent them ahead (PIPELINING).
                    if reader._buffer:
                        self.ahead += 1
                return line

            reader.readuntil = readuntil
            reader.recording = True

    def connection_lost(self, error):
        write_json_last(os.path.join(SPOOL, self.event_handler.kind), "session-%d" % next(counter),
                        {"lines": self.lines, "ahead": self.ahead})
        super().connection_lost(error)

    async def _handle_client(self):
        delay = self.kind_options.get("greeting_delay")
        if delay:
            await asyncio.sleep(delay)
        await super()._handle_client()

    async def smtp_EHLO(self, hostname):
        if self.kind_options.get("ehlo_refused"):
            await self.push("502 5.5.2 Error: command not recognized")
            return
        await super().smtp_EHLO(hostname)

    async def smtp_MAIL(self, arg):
        # The AUTH= parameter of MAIL (RFC 4954) is recorded, not refused.
        if arg and " AUTH=" in arg.upper():
            at = arg.upper().index(" AUTH=")
            self.envelope.auth_param = arg[at + 6:].strip()
            arg = arg[:at]
        await super().smtp_MAIL(arg)

    async def smtp_DATA(self, arg):
        if any("reject554" in r for r in self.envelope.rcpt_tos):
            await self.push("554 5.5.1 Error: no valid recipients")
            return
        self.in_data = True
        try:
            await super().smtp_DATA(arg)
        finally:
            self.in_data = False


def tls_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT_FILE, KEY_FILE)
    return context


async def start_smtp(kind, options):
    handler = Handler(kind, options)
    loop = asyncio.get_running_loop()

    def factory():
        return RecordingSMTP(handler, hostname="smtp.test", authenticator=authenticator,
                             auth_require_tls=not options.get("implicit_tls") and options.get("starttls", False),
                             auth_required=options.get("auth_required", False),
                             tls_context=tls_context() if options.get("starttls") else None,
                             ident="Brevanto test server")

    implicit = options.get("implicit_tls")
    port = 465 if implicit else options.get("port", 0)
    return await loop.create_server(factory, TLS_HOST if port else "127.0.0.1", port,
                                    ssl=tls_context() if options.get("implicit_tls") else None)


# Raw servers for faults that a real server does not produce on demand.
class Silent(asyncio.Protocol):
    """Accepts the connection and never says a word."""


class Flood(asyncio.Protocol):
    """Sends 10 MB without any line end."""

    def connection_made(self, transport):
        transport.write(b"2" * (10 * 1024 * 1024))


class EndlessReply(asyncio.Protocol):
    """A greeting whose continuation lines never end."""

    def connection_made(self, transport):
        self.transport = transport
        asyncio.get_running_loop().create_task(self.run())

    async def run(self):
        line = b"220-" + b"x" * 200 + b"\r\n"
        for _ in range(100000):
            if self.transport.is_closing():
                return
            self.transport.write(line * 50)
            await asyncio.sleep(0.001)


class DropDuringData(asyncio.Protocol):
    """Takes the envelope, then closes the connection once some message data has arrived."""

    def connection_made(self, transport):
        self.transport = transport
        self.buffer = b""
        self.in_data = False
        transport.write(b"220 drop.test ESMTP\r\n")

    def data_received(self, data):
        if self.in_data:
            self.transport.close()
            return
        self.buffer += data
        while b"\r\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\r\n", 1)
            verb = line[:4].upper()
            if verb == b"DATA":
                self.in_data = True
                self.transport.write(b"354 go ahead\r\n")
                return
            if verb == b"QUIT":
                self.transport.write(b"221 bye\r\n")
                self.transport.close()
                return
            self.transport.write(b"250 drop.test\r\n")


RAW = {"silent": Silent, "flood": Flood, "endless": EndlessReply, "drop_data": DropDuringData}


async def main():
    ports = {}
    servers = []
    for kind, options in KINDS.items():
        server = await start_smtp(kind, options)
        servers.append(server)
        ports[kind] = server.sockets[0].getsockname()[1]
    loop = asyncio.get_running_loop()
    for kind, protocol in RAW.items():
        server = await loop.create_server(protocol, "127.0.0.1", 0)
        servers.append(server)
        ports[kind] = server.sockets[0].getsockname()[1]
    ports["spool"] = SPOOL
    write_json_last(STATE_DIR, "smtp", ports)
    await asyncio.Event().wait()


asyncio.run(main())
