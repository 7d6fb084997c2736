#!/usr/bin/python3
"""An IMAP or POP3 server that offers the upgrade to TLS and then refuses it, as a server with a
broken TLS set-up or a man in the middle would. It prints its port, then writes every line a
client sends to LOG_FILE, and answers a login with success, so a client that logs in without TLS
shows in the log.

usage: refusing_server.py imap|pop3 LOG_FILE
"""
import socket
import sys
import threading

PROTOCOL, LOG = sys.argv[1], sys.argv[2]


def answer(line):
    words = line.split()
    if PROTOCOL == "pop3":
        command = words[0].upper() if words else ""
        if command == "CAPA":
            return "+OK\r\nSTLS\r\nUSER\r\nSASL PLAIN\r\n.\r\n"
        if command == "STLS":
            return "-ERR TLS not available now\r\n"
        if command == "QUIT":
            return None
        return "+OK\r\n"
    tag, command = (words + ["", ""])[:2]
    command = command.upper()
    if command == "CAPABILITY":
        return f"* CAPABILITY IMAP4rev1 STARTTLS AUTH=PLAIN\r\n{tag} OK done\r\n"
    if command == "STARTTLS":
        return f"{tag} NO TLS not available now\r\n"
    if command == "LOGOUT":
        return None
    return f"{tag} OK done\r\n"


def serve(connection):
    with connection, connection.makefile("rb") as lines, open(LOG, "a") as log:
        greeting = "+OK ready\r\n" if PROTOCOL == "pop3" else "* OK ready\r\n"
        connection.sendall(greeting.encode())
        for raw in lines:
            line = raw.decode("latin-1").rstrip("\r\n")
            log.write(line + "\n")
            log.flush()
            reply = answer(line)
            if reply is None:
                return
            connection.sendall(reply.encode())


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main()
