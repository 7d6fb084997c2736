#!/usr/bin/python3
"""An SMTP server for the mailing-run tests, started by the test itself (one per test, so its
memory of earlier refusals is the test's own) and stopped by its PID.

usage: run_server.py LOG_FILE [--data-delay-ms N] [--storm-after N --storm-quiet-ms N] [--store-dir DIR]

Prints "PORT <n>" once it listens on 127.0.0.1 (port chosen by the system). Recipients decide
what happens to them: an address containing "reject550" is refused with 550 at RCPT, one
containing "tempfail451" gets 451 the first time and is accepted afterwards, one containing
"busy451" gets 451 every time. With
--storm-after N, after N delivered mails every MAIL gets "421" and the connection is closed,
until a MAIL comes at least --storm-quiet-ms after the last 421 (a provider's rate limit that
ends once the client slows down).

With --store-dir every delivered mail is kept there as it arrived, as 1.eml, 2.eml, ….

Each event is a line of LOG_FILE, written at once: "delivered <address> ...", "refused <code>
<address>", "slowdown <milliseconds since start>".
"""
import argparse
import asyncio
import sys
import time

from aiosmtpd.smtp import SMTP

parser = argparse.ArgumentParser()
parser.add_argument("log")
parser.add_argument("--data-delay-ms", type=int, default=0)
parser.add_argument("--storm-after", type=int, default=-1)
parser.add_argument("--storm-quiet-ms", type=int, default=0)
parser.add_argument("--store-dir")
args = parser.parse_args()

log = open(args.log, "a", buffering=1)
started = time.monotonic()


def now_ms():
    return int((time.monotonic() - started) * 1000)


class Handler:
    def __init__(self):
        self.seen_451 = set()
        self.delivered = 0
        self.storm_over = False
        self.last_421 = None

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
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if args.data_delay_ms:
            await asyncio.sleep(args.data_delay_ms / 1000)
        self.delivered += 1
        if args.store_dir:
            with open("%s/%d.eml" % (args.store_dir, self.delivered), "wb") as stored:
                stored.write(envelope.original_content)
        log.write("delivered %s\n" % " ".join(envelope.rcpt_tos))
        return "250 OK: queued"


async def main():
    handler = Handler()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, hostname="run.test", ident="Brevanto run test"),
                                      "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()


asyncio.run(main())
