#!/usr/bin/python3
"""A local OAuth2 provider and mail servers that accept only its tokens, in one process.

usage: oauth_server.py STATE_DIR HTTP_PORT SMTP_PORT SMTP_XOAUTH2_PORT POP3_PORT

HTTP (OAuth2, RFC 6749/7636/8628):
  GET  /authorize      authorization code; PKCE with S256 required; an unknown client is sent
                       back with error=unauthorized_client
  POST /token          grant types authorization_code (verifier checked), refresh_token
                       (rotates the refresh token), device_code
  POST /device         device authorization: device_code, user_code, verification_uri
  GET  /device?user_code=..&answer=approve|deny   the user's step on the other device
  POST /control        test control: access_lifetime=N, revoke=all
SMTP: EHLO offers AUTH OAUTHBEARER XOAUTH2 (on SMTP_XOAUTH2_PORT only XOAUTH2, as Microsoft does). A token this server did not issue or
  that has run out is refused with a 334 error challenge (base64 JSON) and then 535. MAIL on a
  connection whose token has run out since its login gets 421 and the connection is closed.
  Each message appends a line to STATE_DIR/smtp_messages.jsonl.
POP3: CAPA lists SASL XOAUTH2; AUTH XOAUTH2 checks the token the same way ("+ " challenge, -ERR).
Every login leaves a line in STATE_DIR/logins.jsonl.
"""
import asyncio
import base64
import hashlib
import json
import os
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STATE_DIR = sys.argv[1]
HTTP_PORT, SMTP_PORT, SMTP_XOAUTH2_PORT, POP3_PORT = (int(p) for p in sys.argv[2:6])
CLIENT_ID = "brevanto-test-client"
SCOPE = "smtp.send offline_access"

lock = threading.Lock()
config = {"access_lifetime": 3600}
codes = {}          # code -> dict(client, challenge, redirect_uri)
access_tokens = {}  # token -> expiry (time.time())
refresh_tokens = {} # token -> client
devices = {}        # device_code -> dict(user_code, state: pending/approved/denied, client)


def append_line(name, data):
    with lock, open(os.path.join(STATE_DIR, name), "a") as f:
        f.write(json.dumps(data) + "\n")


def issue_tokens(client):
    access, refresh = "at-" + secrets.token_urlsafe(24), "rt-" + secrets.token_urlsafe(32)
    access_tokens[access] = time.time() + config["access_lifetime"]
    refresh_tokens[refresh] = client
    return {"access_token": access, "refresh_token": refresh, "token_type": "Bearer",
            "expires_in": config["access_lifetime"], "scope": SCOPE}


def token_valid(token):
    with lock:
        return access_tokens.get(token, 0) > time.time()


class OAuthHandler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, data=None, headers=()):
        body = json.dumps(data).encode() if data is not None else b""
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if data is not None:
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def error(self, code, description, status=400):
        self.reply(status, {"error": code, "error_description": description})

    def form(self):
        length = int(self.headers.get("Content-Length", 0))
        return {k: v[0] for k, v in urllib.parse.parse_qs(self.rfile.read(length).decode()).items()}

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        if url.path == "/authorize":
            return self.authorize(query)
        if url.path == "/device":
            with lock:
                for device in devices.values():
                    if device["user_code"] == query.get("user_code"):
                        device["state"] = "approved" if query.get("answer") == "approve" else "denied"
                        return self.reply(200, {"ok": True})
            return self.error("invalid_request", "unknown user code", 404)
        self.reply(404)

    def authorize(self, query):
        redirect = query.get("redirect_uri", "")
        if not redirect.startswith("http://127.0.0.1:") and not redirect.startswith("http://localhost:"):
            return self.error("invalid_request", "redirect_uri must be a loopback address")

        def back(params):
            params["state"] = query.get("state", "")
            self.reply(302, headers=[("Location", redirect + ("&" if "?" in redirect else "?") +
                                      urllib.parse.urlencode(params))])
        if query.get("client_id") != CLIENT_ID:
            return back({"error": "unauthorized_client",
                         "error_description": "AADSTS700016: Application with identifier '%s' was not found"
                                              % query.get("client_id")})
        if query.get("response_type") != "code" or query.get("code_challenge_method") != "S256" \
                or not query.get("code_challenge"):
            return back({"error": "invalid_request", "error_description": "PKCE with S256 is required"})
        code = "code" + secrets.token_hex(16)
        with lock:
            codes[code] = {"challenge": query["code_challenge"], "redirect_uri": redirect}
        back({"code": code})

    def do_POST(self):
        path = urllib.parse.urlparse(self.path).path
        form = self.form()
        if path == "/control":
            with lock:
                if "access_lifetime" in form:
                    config["access_lifetime"] = int(form["access_lifetime"])
                if form.get("revoke") == "all":
                    refresh_tokens.clear()
            return self.reply(200, {"ok": True})
        if form.get("client_id") != CLIENT_ID:
            return self.error("invalid_client", "AADSTS700016: Application with identifier '%s' was not found"
                              % form.get("client_id"), 401)
        if path == "/device":
            device_code, user_code = secrets.token_urlsafe(16), "%04d-%04d" % (secrets.randbelow(10000),
                                                                               secrets.randbelow(10000))
            with lock:
                devices[device_code] = {"user_code": user_code, "state": "pending", "polls": []}
            return self.reply(200, {"device_code": device_code, "user_code": user_code,
                                    "verification_uri": "http://127.0.0.1:%d/device" % HTTP_PORT,
                                    "expires_in": 60, "interval": 1})
        if path == "/token":
            return self.token(form)
        self.reply(404)

    def token(self, form):
        grant = form.get("grant_type")
        with lock:
            if grant == "authorization_code":
                entry = codes.pop(form.get("code", ""), None)
                if entry is None or entry["redirect_uri"] != form.get("redirect_uri"):
                    return self.error("invalid_grant", "unknown code or redirect_uri")
                verifier = form.get("code_verifier", "").encode()
                challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=").decode()
                if challenge != entry["challenge"]:
                    return self.error("invalid_grant", "code_verifier does not match the code_challenge")
                return self.reply(200, issue_tokens(CLIENT_ID))
            if grant == "refresh_token":
                if refresh_tokens.pop(form.get("refresh_token", ""), None) is None:
                    return self.error("invalid_grant", "AADSTS70000: The refresh token has been revoked")
                return self.reply(200, issue_tokens(CLIENT_ID))
            if grant == "urn:ietf:params:oauth:grant-type:device_code":
                device = devices.get(form.get("device_code", ""))
                if device is None:
                    return self.error("invalid_grant", "unknown device code")
                now = time.time()
                device["polls"].append(now)
                if len(device["polls"]) > 1 and now - device["polls"][-2] < 0.9:
                    return self.error("slow_down", "polling too fast")
                if device["state"] == "pending":
                    return self.error("authorization_pending", "waiting for the user")
                del devices[form["device_code"]]
                if device["state"] == "denied":
                    return self.error("access_denied", "the user declined")
                return self.reply(200, issue_tokens(CLIENT_ID))
        self.error("unsupported_grant_type", str(grant))


def sasl_token(mechanism, data):
    """The user and bearer token of an XOAUTH2 or OAUTHBEARER initial response."""
    text = base64.b64decode(data).decode()
    parts = text.split("\x01")
    user = token = None
    for part in parts:
        if part.startswith("user="):
            user = part[5:]
        if part.startswith("n,a="):
            user = part[4:].split(",")[0].replace("=2C", ",").replace("=3D", "=")
        if part.startswith("auth=Bearer "):
            token = part[12:]
    if mechanism == "OAUTHBEARER" and not text.startswith("n,"):
        token = None
    return user, token


def challenge_json():
    return base64.b64encode(json.dumps({"status": "401", "schemes": "bearer",
                                        "scope": SCOPE}).encode()).decode()


async def smtp_session(reader, writer, mechanisms="OAUTHBEARER XOAUTH2"):
    token = None
    envelope = {}

    async def send(line):
        writer.write(line.encode() + b"\r\n")
        await writer.drain()
    await send("220 oauth.test ESMTP")
    while True:
        raw = await reader.readline()
        if not raw:
            break
        line = raw.decode(errors="replace").rstrip("\r\n")
        verb = line.split(" ")[0].upper()
        if verb == "EHLO":
            await send("250-oauth.test\r\n250-PIPELINING\r\n250 AUTH " + mechanisms)
        elif verb == "AUTH":
            parts = line.split(" ")
            mechanism = parts[1].upper() if len(parts) > 1 else ""
            if mechanism not in mechanisms.split() or len(parts) < 3:
                await send("504 5.5.4 Unrecognized authentication type")
                continue
            user, offered = sasl_token(mechanism, parts[2])
            ok = offered is not None and token_valid(offered)
            append_line("logins.jsonl", {"protocol": "smtp", "mechanism": mechanism, "user": user, "ok": ok})
            if ok:
                token = offered
                await send("235 2.7.0 Authentication successful")
            else:
                await send("334 " + challenge_json())
                answer = (await reader.readline()).decode().strip()
                expected = "AQ==" if mechanism == "OAUTHBEARER" else ""
                await send("535 5.7.8 Authentication credentials invalid" +
                           ("" if answer == expected else " (bad error response)"))
        elif verb == "MAIL":
            if token is None:
                await send("530 5.7.0 Authentication required")
            elif not token_valid(token):
                await send("421 4.7.0 Access token expired, closing connection")
                break
            else:
                envelope = {"from": line[10:].strip(), "to": []}
                await send("250 2.1.0 OK")
        elif verb == "RCPT":
            envelope.setdefault("to", []).append(line[8:].strip())
            await send("250 2.1.5 OK")
        elif verb == "DATA":
            await send("354 End data with <CR><LF>.<CR><LF>")
            size = 0
            while True:
                data = await reader.readline()
                if not data or data == b".\r\n":
                    break
                size += len(data)
            # A message whose end never came is no message: the connection was dropped.
            if not data:
                break
            append_line("smtp_messages.jsonl", {**envelope, "size": size})
            await send("250 2.0.0 OK queued")
        elif verb == "QUIT":
            await send("221 2.0.0 Bye")
            break
        elif verb in ("RSET", "NOOP"):
            await send("250 OK")
        else:
            await send("502 5.5.2 Command not implemented")
    writer.close()


async def pop3_session(reader, writer):
    async def send(line):
        writer.write(line.encode() + b"\r\n")
        await writer.drain()
    await send("+OK oauth.test POP3 ready")
    while True:
        raw = await reader.readline()
        if not raw:
            break
        line = raw.decode(errors="replace").rstrip("\r\n")
        verb = line.split(" ")[0].upper()
        if verb == "CAPA":
            await send("+OK\r\nUSER\r\nSASL XOAUTH2\r\n.")
        elif verb == "AUTH" and line.upper().startswith("AUTH XOAUTH2 "):
            user, offered = sasl_token("XOAUTH2", line.split(" ")[2])
            ok = offered is not None and token_valid(offered)
            append_line("logins.jsonl", {"protocol": "pop3", "mechanism": "XOAUTH2", "user": user, "ok": ok})
            if ok:
                await send("+OK Logged in.")
            else:
                await send("+ " + challenge_json())
                await reader.readline()
                await send("-ERR [AUTH] Invalid token")
        elif verb == "QUIT":
            await send("+OK Bye")
            break
        else:
            await send("-ERR unknown command")
    writer.close()


async def main():
    http = ThreadingHTTPServer(("127.0.0.1", HTTP_PORT), OAuthHandler)
    threading.Thread(target=http.serve_forever, daemon=True).start()
    await asyncio.start_server(smtp_session, "127.0.0.1", SMTP_PORT)
    await asyncio.start_server(lambda r, w: smtp_session(r, w, "XOAUTH2"), "127.0.0.1", SMTP_XOAUTH2_PORT)
    await asyncio.start_server(pop3_session, "127.0.0.1", POP3_PORT)
    with open(os.path.join(STATE_DIR, "ready"), "w") as f:
        f.write("ok")
    await asyncio.Event().wait()


asyncio.run(main())
