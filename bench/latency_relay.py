#!/usr/bin/python3
"""A TCP relay on 127.0.0.1 that holds every chunk for a while in each direction, keeping the
order, so a loopback server looks like one at the far end of a slow link.

usage: latency_relay.py UPSTREAM_PORT DELAY_MS
Prints the port it listens on as its first line; ends when its standard input closes.
"""
import asyncio
import socket
import sys

UPSTREAM, DELAY = int(sys.argv[1]), float(sys.argv[2]) / 1000.0


async def pump(reader, writer):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                writer.close()
                return
            writer.write(data)
            await writer.drain()

    delivery = asyncio.create_task(deliver())
    while True:
        try:
            data = await reader.read(1 << 16)
        except ConnectionError:
            data = b""
        queue.put_nowait((loop.time() + DELAY, data))
        if not data:
            break
    await delivery


def no_delay(writer):
    writer.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


async def connection(client_reader, client_writer):
    server_reader, server_writer = await asyncio.open_connection("127.0.0.1", UPSTREAM)
    no_delay(client_writer)
    no_delay(server_writer)
    await asyncio.gather(pump(client_reader, server_writer), pump(server_reader, client_writer),
                         return_exceptions=True)


async def main():
    server = await asyncio.start_server(connection, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    # The benchmark holds standard input open while it runs; its end stops the relay.
    await loop.run_in_executor(None, sys.stdin.read)


asyncio.run(main())
