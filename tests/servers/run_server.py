#!/usr/bin/python3
"""An SMTP server for the mailing-run tests, started by the test itself (one per test, so its
memory of earlier refusals is the test's own) and stopped by its PID.

usage: run_server.py LOG_FILE [--data-delay-ms N] [--storm-after N --storm-quiet-ms N] [--store-dir DIR]
                     [--quota N --quota-reply TEXT [--quota-at mail|data] [--quota-reopen-ms N]]
                     [--window MS:LIMIT ...] [--pipelining] [--max-connections N [--connection-reply TEXT]]

Prints "PORT <n>" once it listens on 127.0.0.1 (port chosen by the system). Recipients decide
what happens to them: an address containing "reject550" is refused with 550 at RCPT, one
containing "tempfail451" gets 451 the first time and is accepted afterwards, one containing
"busy451" gets 451 every time, and the first mail to one containing "noreply" is taken up to
its final "." and then the connection is closed without an answer. The end of a mail to one
containing "data554" is refused with 554, to one containing "close421" answered with 421 and
the connection closed (each the first time only). With
--storm-after N, after N delivered mails every MAIL gets "421" and the connection is closed,
until a MAIL comes at least --storm-quiet-ms after the last 421 (a provider's rate limit that
ends once the client slows down).

With --store-dir every delivered mail is kept there as it arrived, as 1.eml, 2.eml, ….

With --quota N the sender may hand over N recipients; after that every MAIL (--quota-at mail)
or every mail's end (--quota-at data) gets the --quota-reply, until --quota-reopen-ms after the
first refusal, when a new quota of N begins (a provider's daily quota, as a test sees it).

Each --window MS:LIMIT counts the recipients accepted at RCPT in a rolling window of MS
milliseconds and logs "overshoot MS <count>" whenever it holds more than LIMIT: a provider that
counts as providers do, and a test that fails on any overshoot.

With --pipelining EHLO offers PIPELINING, and a mail whose end arrived together with the next
commands is logged as "joined <address>". With --max-connections N a connection beyond N open at
once is greeted with the --connection-reply and closed ("crowded <open>" in the log); "open <n>"
logs the connections open after each new one.

Each event is a line of LOG_FILE, written at once: "delivered <address> ...", "refused <code>
<address>", "slowdown <milliseconds since start>", "handed <milliseconds> <address>",
"quota <milliseconds>", "overshoot <window> <count>".
"""
import argparse
import asyncio
import collections
import sys
import time

from aiosmtpd.smtp import SMTP

parser = argparse.ArgumentParser()
parser.add_argument("log")
parser.add_argument("--data-delay-ms", type=int, default=0)
parser.add_argument("--storm-after", type=int, default=-1)
parser.add_argument("--storm-quiet-ms", type=int, default=0)
parser.add_argument("--store-dir")
parser.add_argument("--quota", type=int, default=-1)
parser.add_argument("--quota-reply", default="550 5.4.5 Daily user sending limit exceeded")
parser.add_argument("--quota-at", choices=("mail", "data"), default="mail")
parser.add_argument("--quota-reopen-ms", type=int, default=0)
parser.add_argument("--window", action="append", default=[])
parser.add_argument("--pipelining", action="store_true")
parser.add_argument("--max-connections", type=int, default=0)
parser.add_argument("--connection-reply", default="421 4.7.0 Too many concurrent SMTP connections")
args = parser.parse_args()
windows = [(int(ms), int(limit), collections.deque()) for ms, limit in (w.split(":") for w in args.window)]

log = open(args.log, "a", buffering=1)
started = time.monotonic()


def now_ms():
    return int((time.monotonic() - started) * 1000)


def count_in_windows(address):
    at = (time.monotonic() - started) * 1000
    log.write("handed %d %s\n" % (at, address))
    for length, limit, times in windows:
        while times and times[0] <= at - length:
            times.popleft()
        times.append(at)
        if len(times) > limit:
            log.write("overshoot %d %d\n" % (length, len(times)))


class Handler:
    def __init__(self):
        self.seen_451 = set()
        self.delivered = 0
        self.storm_over = False
        self.last_421 = None
        self.quota_used = 0
        self.quota_closed_at = None
        self.faulted = set()

    def first_fault(self, word, recipients):
        """Whether a recipient carries the word and its fault has not happened yet."""
        hit = [r for r in recipients if word in r and r not in self.faulted]
        self.faulted.update(hit)
        return bool(hit)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if args.pipelining:
            responses[-1:-1] = ["250-PIPELINING"]
        return responses

    def quota_refuses(self, more):
        """Whether `more` recipients overrun the quota; reopens it once its time has come."""
        if args.quota < 0:
            return False
        if self.quota_closed_at is not None and now_ms() - self.quota_closed_at >= args.quota_reopen_ms:
            self.quota_closed_at = None
            self.quota_used = 0
        if self.quota_closed_at is None and self.quota_used + more <= args.quota:
            return False
        if self.quota_closed_at is None:
            self.quota_closed_at = now_ms()
        log.write("quota %d\n" % now_ms())
        return True

    def storming(self):
        if args.storm_after < 0 or self.storm_over or self.delivered < args.storm_after:
            return False
        if self.last_421 is not None and now_ms() - self.last_421 >= args.storm_quiet_ms:
            self.storm_over = True
            return False
        return True

    async def handle_MAIL(self, server, session, envelope, address, options):
        if self.storming():
            self.last_421 = now_ms()
            log.write("slowdown %d\n" % self.last_421)
            await server.push("421 4.7.0 Too many messages, slow down")
            server.transport.close()
            return "421 closing"
        if args.quota_at == "mail" and self.quota_refuses(1):
            return args.quota_reply
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        if "reject550" in address:
            log.write("refused 550 %s\n" % address)
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        if "busy451" in address or ("tempfail451" in address and address not in self.seen_451):
            self.seen_451.add(address)
            log.write("refused 451 %s\n" % address)
            return "451 4.3.0 <%s>: Temporary lookup failure, try again later" % address
        envelope.rcpt_tos.append(address)
        count_in_windows(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if args.data_delay_ms:
            await asyncio.sleep(args.data_delay_ms / 1000)
        if any("noreply" in r for r in envelope.rcpt_tos) and not getattr(self, "swallowed", False):
            self.swallowed = True
            log.write("swallowed %s\n" % " ".join(envelope.rcpt_tos))
            server.transport.close()
            return "421 closing"  # not sent: the transport is closed
        if self.first_fault("data554", envelope.rcpt_tos):
            log.write("refused 554 %s\n" % " ".join(envelope.rcpt_tos))
            return "554 5.7.1 Message rejected as spam"
        if self.first_fault("close421", envelope.rcpt_tos):
            log.write("refused 421 %s\n" % " ".join(envelope.rcpt_tos))
            await server.push("421 4.3.2 Service shutting down")
            server.transport.close()
            return "421 closing"  # not sent: the transport is closed
        if args.quota_at == "data" and self.quota_refuses(len(envelope.rcpt_tos)):
            return args.quota_reply
        self.quota_used += len(envelope.rcpt_tos)
        self.delivered += 1
        if args.store_dir:
            with open("%s/%d.eml" % (args.store_dir, self.delivered), "wb") as stored:
                stored.write(envelope.original_content)
        log.write("delivered %s\n" % " ".join(envelope.rcpt_tos))
        if server._reader._buffer:
            log.write("joined %s\n" % " ".join(envelope.rcpt_tos))
        return "250 OK: queued"


class LimitedSMTP(SMTP):
    """Counts the connections open at once and turns away those beyond the limit."""
    open_now = 0

    def connection_made(self, transport):
        LimitedSMTP.open_now += 1
        if args.max_connections and LimitedSMTP.open_now > args.max_connections:
            log.write("crowded %d\n" % LimitedSMTP.open_now)
            transport.write((args.connection_reply + "\r\n").encode())
            transport.close()
            self.turned_away = True
            return
        self.turned_away = False
        log.write("open %d\n" % LimitedSMTP.open_now)
        super().connection_made(transport)

    def connection_lost(self, error):
        LimitedSMTP.open_now -= 1
        if not self.turned_away:
            super().connection_lost(error)

    def data_received(self, data):
        if not self.turned_away:
            super().data_received(data)

    def eof_received(self):
        return None if self.turned_away else super().eof_received()


async def main():
    handler = Handler()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: LimitedSMTP(handler, hostname="run.test", ident="Brevanto run test"),
                                      "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()


asyncio.run(main())
