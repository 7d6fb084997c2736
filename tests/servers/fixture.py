#!/usr/bin/python3
"""Starts and stops the real test servers for CTest fixtures.

usage: fixture.py start|stop NAME STATE_DIR

start: makes what the server needs (configuration, certificate) in STATE_DIR/NAME/, starts the
server(s) in the background, waits until each greets, and writes STATE_DIR/NAME.json with the
ports; the PIDs go to STATE_DIR/NAME.pids. stop: ends exactly those PIDs and waits until they are gone.
"""
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_loopback_address(port, kind=socket.SOCK_STREAM):
    """A loopback address whose fixed port is free: servers that must listen on a well-known
    port (465, 995, 53) each get an address of their own, so test runs can overlap."""
    for _ in range(200):
        address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255), random.randint(1, 254))
        with socket.socket(socket.AF_INET, kind) as s:
            try:
                s.bind((address, port))
                return address
            except OSError:
                continue
    raise SystemExit(f"no loopback address with port {port} free")


def wait_for_greeting(port, prefix, timeout=15.0, host="127.0.0.1"):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            with socket.create_connection((host, port), timeout=2) as s:
                if s.recv(256).startswith(prefix):
                    return
        except OSError:
            pass
        time.sleep(0.1)
    raise SystemExit(f"server on port {port} did not greet with {prefix!r} within {timeout} s")


def spawn(args, log):
    out = open(log, "ab")
    return subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                            start_new_session=True).pid


def make_certificate(folder, extra_address):
    """A self-signed certificate for localhost and the servers' addresses that only the tests trust."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-keyout", key, "-out", cert, "-subj", "/CN=localhost",
                    "-addext", f"subjectAltName=DNS:localhost,IP:127.0.0.1,IP:{extra_address}"],
                   check=True, capture_output=True)
    return cert, key


def start_smtp(folder, state_dir):
    tls_host = free_loopback_address(465)
    cert, key = make_certificate(folder, tls_host)
    pid = spawn(["/usr/bin/python3", os.path.join(HERE, "smtp_server.py"), folder, cert, key, tls_host],
                os.path.join(folder, "server.log"))
    deadline = time.time() + 20
    info = os.path.join(folder, "smtp.json")
    while not os.path.exists(info):
        if time.time() > deadline:
            raise SystemExit("aiosmtpd did not start; see " + os.path.join(folder, "server.log"))
        time.sleep(0.1)
    ports = json.load(open(info))
    wait_for_greeting(ports["plain"], b"220")
    ports["cert"] = cert
    ports["implicit_tls_host"] = tls_host
    return [pid], ports


# smtp-sink instances: a fast one and one per fault the tests need.
SINKS = {
    "fast": [],
    "quit_at_rcpt": ["-q", "rcpt"],       # drops the connection silently at RCPT
    "421_at_mail": ["-Q", "mail"],        # answers MAIL with 421 and disconnects
    "slow_data": ["-w", "3"],             # waits 3 s before the reply to the final dot
}


def start_sink(folder, state_dir):
    pids, ports = [], {}
    for name, extra in SINKS.items():
        port = free_port()
        pids.append(spawn(["/usr/sbin/smtp-sink", "-u", "nobody", "-h", "sink.test", "-a", *extra,
                           f"127.0.0.1:{port}", "64"], os.path.join(folder, name + ".log")))
        ports[name] = port
    for port in ports.values():
        wait_for_greeting(port, b"220")
    return pids, ports


DOVECOT_CONF = """\
base_dir = {dir}/run
state_dir = {dir}/state
log_path = {dir}/dovecot.log
protocols = pop3
listen = 127.0.0.1, {pop3s_host}
ssl = {ssl}
{ssl_files}
disable_plaintext_auth = no
auth_failure_delay = 0
auth_mechanisms = plain
passdb {{
  driver = passwd-file
  args = scheme=PLAIN {dir}/passwd
}}
userdb {{
  driver = static
  args = uid=nobody gid=nogroup home={dir}/mail/%u
}}
mail_location = maildir:{dir}/mail/%u
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {pop3}
  }}
  inet_listener pop3s {{
    address = {pop3s_host}
    port = {pop3s}
  }}
}}
service imap-login {{
  inet_listener imap {{
    port = 0
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
service anvil {{
  chroot =
}}
pop3_uidl_format = %08Xu%08Xv
"""

# Dovecot instances: plain login, STLS and POP3S with a test certificate, and one for wrong
# passwords (Dovecot delays the next good login from the same address after a failure).
DOVECOTS = {"plain": False, "tls": True, "wrong": False}


def start_dovecot(folder, state_dir):
    pids, ports = [], {}
    tls_host = free_loopback_address(995)
    cert, key = make_certificate(folder, tls_host)
    for name, tls in DOVECOTS.items():
        d = os.path.join(folder, name)
        for sub in ("run", "state", "mail"):
            os.makedirs(os.path.join(d, sub), exist_ok=True)
        shutil.chown(os.path.join(d, "mail"), "nobody", "nogroup")
        with open(os.path.join(d, "passwd"), "w") as f:
            f.write("tester:{PLAIN}secret\n")
        # POP3 over TLS from the start is what a client speaks on port 995.
        pop3, pop3s = free_port(), (995 if tls else 0)
        ssl_files = f"ssl_cert = <{cert}\nssl_key = <{key}" if tls else ""
        with open(os.path.join(d, "dovecot.conf"), "w") as f:
            f.write(DOVECOT_CONF.format(dir=d, ssl="yes" if tls else "no", ssl_files=ssl_files,
                                        pop3=pop3, pop3s=pop3s, pop3s_host=tls_host))
        pids.append(spawn(["/usr/sbin/dovecot", "-c", os.path.join(d, "dovecot.conf"), "-F"],
                          os.path.join(d, "stdout.log")))
        ports[name] = pop3
        if tls:
            ports[name + "_pop3s"] = pop3s
        ports[name + "_log"] = os.path.join(d, "dovecot.log")
    for name in DOVECOTS:
        wait_for_greeting(ports[name], b"+OK")
    ports["cert"] = cert
    ports["pop3s_host"] = tls_host
    return pids, ports


DNSMASQ_CONF = """\
port=53
listen-address={address}
bind-interfaces
no-resolv
no-hosts
local=/example.test/
mx-host=prefs.example.test,mx20.prefs.example.test,20
mx-host=prefs.example.test,mx10a.prefs.example.test,10
mx-host=prefs.example.test,mx10b.prefs.example.test,10
cname=alias.example.test,prefs.example.test
host-record=nomx.example.test,127.0.0.9
mx-host=example.test,mail.example.test,5
mx-host=loopback.example.test,127.0.0.1,10
log-queries
log-facility={dir}/dnsmasq.log
"""


def start_dnsmasq(folder, state_dir):
    address = free_loopback_address(53, socket.SOCK_DGRAM)
    conf = os.path.join(folder, "dnsmasq.conf")
    with open(conf, "w") as f:
        f.write(DNSMASQ_CONF.format(dir=folder, address=address))
    pid = spawn(["/usr/sbin/dnsmasq", "--conf-file=" + conf, "--keep-in-foreground",
                 "--pid-file=" + os.path.join(folder, "dnsmasq.pid")], os.path.join(folder, "stdout.log"))
    deadline = time.time() + 10
    while not os.path.exists(os.path.join(folder, "dnsmasq.log")) or \
            subprocess.run(["dig", "+short", "+time=1", "+tries=1", "@" + address, "prefs.example.test", "MX"],
                           capture_output=True).stdout.strip() == b"":
        if time.time() > deadline:
            raise SystemExit(f"dnsmasq did not answer on {address}:53; see " + folder)
        time.sleep(0.1)
    return [pid], {"address": address, "log": os.path.join(folder, "dnsmasq.log")}


STARTERS = {"smtp": start_smtp, "sink": start_sink, "dovecot": start_dovecot, "dnsmasq": start_dnsmasq}


def is_running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stop(state_dir, name):
    pid_file = os.path.join(state_dir, name + ".pids")
    if not os.path.exists(pid_file):
        return
    pids = [int(p) for p in open(pid_file).read().split()]
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.time() + 10
    for pid in pids:
        while is_running(pid):
            if time.time() > deadline:
                os.kill(pid, signal.SIGKILL)
            time.sleep(0.05)
    os.remove(pid_file)
    json_file = os.path.join(state_dir, name + ".json")
    if os.path.exists(json_file):
        os.remove(json_file)


def main():
    action, name, state_dir = sys.argv[1:4]
    if action == "stop":
        stop(state_dir, name)
        return
    stop(state_dir, name)  # a run that was interrupted may have left its servers behind
    folder = os.path.join(state_dir, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    pids, info = STARTERS[name](folder, state_dir)
    with open(os.path.join(state_dir, name + ".pids"), "w") as f:
        f.write(" ".join(map(str, pids)))
    with open(os.path.join(state_dir, name + ".json.tmp"), "w") as f:
        json.dump(info, f)
    os.replace(os.path.join(state_dir, name + ".json.tmp"), os.path.join(state_dir, name + ".json"))


if __name__ == "__main__":
    main()
