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
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def free_port():
    """A free port below the kernel's ephemeral range: a port handed out by bind(0) can be taken
    by any test's outgoing connection before the server started for it binds it."""
    low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
    for _ in range(200):
        port = random.randint(10000, low - 1)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise SystemExit("no free port below the ephemeral range")


def as_root(args):
    """A command that needs root: a server on a well-known port or one that switches to a user of
    its own, and changes to the system's trust store. An ordinary user runs it through sudo, which
    must not ask for a password here; without that, the fixture says so instead of failing later."""
    if os.geteuid() == 0:
        return args
    if subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode != 0:
        raise SystemExit(f"{os.path.basename(args[0])} needs root (a port below 1024, another user or the "
                         "system's trust store): run the tests as root or with sudo that asks no password")
    return ["sudo", "-n", "--"] + args


def free_loopback_address(ports, kind=socket.SOCK_STREAM):
    """A loopback address whose fixed ports are free: servers that must listen on a well-known
    port (465, 587, 995, 53) each get an address of their own, so test runs can overlap. An
    ordinary user cannot try such a port; the server, started as root, fails at once when its
    address is taken after all."""
    ports = ports if isinstance(ports, (list, tuple)) else [ports]
    for _ in range(200):
        address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255), random.randint(1, 254))
        try:
            for port in ports:
                with socket.socket(socket.AF_INET, kind) as s:
                    s.bind((address, port))
            return address
        except PermissionError:
            if os.geteuid() != 0:
                as_root(["true"])
                return address
            raise SystemExit(f"port {port} cannot be bound on {address}: permission denied")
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


def require_running(pids, folder):
    """A server that could not bind all its ports exits at once; a greeting on its port then came
    from some other server, so the fixture must fail instead of handing that port out."""
    time.sleep(0.3)
    if not all(is_running(pid) for pid in pids):
        stop_pids(pids)
        raise SystemExit("a server ended right after its start; see the logs in " + folder)


def readable_log(path):
    """A log the tests read, made before a server started as root or as another user opens it,
    so that it stays the test user's own and readable for them."""
    open(path, "a").close()
    os.chmod(path, 0o666)
    return path


def spawn(args, log):
    out = open(log, "ab")
    return subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                            start_new_session=True).pid


def make_certificate(folder, extra_address, ca=None, names=None):
    """A certificate for localhost and the servers' addresses: self-signed, which only the tests
    trust, or signed by the test authority `ca` (certificate and key files)."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    names = names or f"DNS:localhost,IP:127.0.0.1,IP:{extra_address}"
    if ca is None:
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-keyout", key, "-out", cert, "-subj", "/CN=localhost",
                        "-addext", f"subjectAltName={names}"], check=True, capture_output=True)
        return cert, key
    request, extensions = os.path.join(folder, "cert.csr"), os.path.join(folder, "cert.ext")
    with open(extensions, "w") as f:
        f.write(f"subjectAltName={names}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    subprocess.run(["openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
                    "-subj", "/CN=localhost"], check=True, capture_output=True)
    subprocess.run(["openssl", "x509", "-req", "-in", request, "-CA", ca[0], "-CAkey", ca[1], "-CAcreateserial",
                    "-days", "2", "-out", cert, "-extfile", extensions], check=True, capture_output=True)
    return cert, key


def make_authority(folder, name):
    cert, key = os.path.join(folder, "ca.pem"), os.path.join(folder, "ca-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-keyout", key, "-out", cert, "-subj", "/CN=" + name,
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"], check=True, capture_output=True)
    return cert, key


def start_smtp(folder, state_dir, ca=None, names=None):
    tls_host = free_loopback_address([465, 587])
    cert, key = make_certificate(folder, tls_host, ca, names and names.format(tls_host=tls_host))
    pid = spawn(as_root(["/usr/bin/python3", os.path.join(HERE, "smtp_server.py"), folder, cert, key, tls_host]),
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
        pids.append(spawn(as_root(["/usr/sbin/smtp-sink", "-u", "nobody", "-h", "sink.test", "-a", *extra,
                                   f"127.0.0.1:{port}", "64"]), os.path.join(folder, name + ".log")))
        ports[name] = port
    for port in ports.values():
        wait_for_greeting(port, b"220")
    require_running(pids, folder)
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
# User names with umlauts and other characters beyond ASCII, sent as UTF-8.
auth_username_chars =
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


def start_dovecot(folder, state_dir, ca=None, instances=DOVECOTS):
    pids, ports = [], {}
    tls_host = free_loopback_address(995)
    cert, key = make_certificate(folder, tls_host, ca)
    for name, tls in instances.items():
        d = os.path.join(folder, name)
        for sub in ("run", "state", "mail"):
            os.makedirs(os.path.join(d, sub), exist_ok=True)
        subprocess.run(as_root(["chown", "nobody:nogroup", os.path.join(d, "mail")]), check=True)
        with open(os.path.join(d, "passwd"), "w") as f:
            f.write("tester:{PLAIN}secret\nmüller§:{PLAIN}Grüße§2026\n")
        # POP3 over TLS from the start is what a client speaks on port 995.
        pop3, pop3s = free_port(), (995 if tls else 0)
        ssl_files = f"ssl_cert = <{cert}\nssl_key = <{key}" if tls else ""
        with open(os.path.join(d, "dovecot.conf"), "w") as f:
            f.write(DOVECOT_CONF.format(dir=d, ssl="yes" if tls else "no", ssl_files=ssl_files,
                                        pop3=pop3, pop3s=pop3s, pop3s_host=tls_host))
        readable_log(os.path.join(d, "dovecot.log"))
        pids.append(spawn(as_root(["/usr/sbin/dovecot", "-c", os.path.join(d, "dovecot.conf"), "-F"]),
                          os.path.join(d, "stdout.log")))
        ports[name] = pop3
        if tls:
            ports[name + "_pop3s"] = pop3s
        ports[name + "_log"] = os.path.join(d, "dovecot.log")
    for name in instances:
        wait_for_greeting(ports[name], b"+OK")
    require_running(pids, folder)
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
# Sender check: a provider with its servers, clubs and firms sending through it.
local=/provider.test/
local=/verein.test/
local=/anders.test/
host-record=smtp.provider.test,192.0.2.10,2001:db8::10
mx-host=provider.test,mx.provider.test,10
host-record=mx.provider.test,192.0.2.20
txt-record=provider.test,"v=spf1 include:_spf.provider.test -all"
txt-record=provider.test,"google-site-verification=abc"
txt-record=_spf.provider.test,"v=spf1 ip4:192.0.2.0/24 ip6:2001:db8::/32 ~all"
txt-record=_dmarc.provider.test,"v=DMARC1; p=reject"
host-record=post.provider.test,192.0.2.30
mx-host=post.provider.test,mx.provider.test,10
host-record=submit.provider.test,203.0.113.77
txt-record=_dmarc.verein.test,"v=DMARC1; p=quarantine; sp=reject"
mx-host=ok.verein.test,mx.provider.test,10
txt-record=ok.verein.test,"v=spf1 include:provider.test -all"
txt-record=_dmarc.ok.verein.test,"v=DMARC1; p=none; rua=mailto:dmarc@verein.test"
mx-host=bad.verein.test,mx.provider.test,10
txt-record=bad.verein.test,"v=spf1 ip4:198.51.100.0/24 -all"
mx-host=redirect.verein.test,mx.provider.test,10
txt-record=redirect.verein.test,"v=spf1 redirect=_spf.provider.test"
txt-record=joined.verein.test,"v=spf1 ip4:192.0.2.10"," ip6:2001:db8::10 -all"
host-record=h.verein.test,198.51.100.1
txt-record=many.verein.test,"v=spf1 a:h.verein.test a:h.verein.test a:h.verein.test a:h.verein.test mx:verein.test a:h.verein.test a:h.verein.test a:h.verein.test a:h.verein.test a:h.verein.test ip4:192.0.2.0/24 a:h.verein.test -all"
txt-record=syntax.verein.test,"v=spf1 ip4:192.0.2.300 -all"
txt-record=twice.verein.test,"v=spf1 -all"
txt-record=twice.verein.test,"v=spf1 +all"
txt-record=void.verein.test,"v=spf1 a:gone1.verein.test a:gone2.verein.test a:gone3.verein.test +all"
txt-record=noinclude.verein.test,"v=spf1 include:nothing.verein.test +all"
txt-record=macro.verein.test,"v=spf1 exists:%{{ir}}.allowed.verein.test -all"
host-record=10.2.0.192.allowed.verein.test,127.0.0.2
host-record=none.verein.test,198.51.100.7
txt-record=_dmarc.quarantine.verein.test,"v=DMARC1; p=quarantine; pct=50"
txt-record=_dmarc.broken.verein.test,"v=DMARC1; p=maybe"
txt-record=sub.anders.test,"v=spf1 include:_spf.provider.test -all"
txt-record=anders.test,"v=spf1 include:_spf.provider.test -all"
mx-host=anders.test,mx.anders.test,10
host-record=mx.anders.test,203.0.113.5
txt-record=soft.anders.test,"v=spf1 ~all"
mx-host=soft.anders.test,mx.anders.test,10
txt-record=hard.anders.test,"v=spf1 mx:anders.test -all"
mx-host=hard.anders.test,mx.anders.test,10
txt-record=long.verein.test,"v=spf1 ip4:10.0.0.0/24 ip4:10.0.1.0/24 ip4:10.0.2.0/24 ip4:10.0.3.0/24 ip4:10.0.4.0/24 ip4:10.0.5.0/24 ip4:10.0.6.0/24 ip4:10.0.7.0/24 ip4:10.0.8.0/24 ip4:10.0.9.0/24 ip4:10.1.0.0/24 ip4:10.1.1.0/24"," ip4:10.1.2.0/24 ip4:10.1.3.0/24 ip4:10.1.4.0/24 ip4:10.1.5.0/24 ip4:10.1.6.0/24 ip4:10.1.7.0/24 ip4:10.1.8.0/24 ip4:10.1.9.0/24 ip4:10.2.0.0/24 ip4:10.2.1.0/24 ip4:10.2.2.0/24 ip4:10.2.3.0/24"," ip4:10.2.4.0/24 ip4:10.2.5.0/24 ip4:10.2.6.0/24 ip4:10.2.7.0/24 ip4:10.2.8.0/24 ip4:10.2.9.0/24 ip4:10.3.0.0/24 ip4:10.3.1.0/24 ip4:10.3.2.0/24 ip4:10.3.3.0/24 ip4:10.3.4.0/24 ip4:10.3.5.0/24"," ip4:10.3.6.0/24 ip4:10.3.7.0/24 ip4:10.3.8.0/24 ip4:10.3.9.0/24 ip4:10.4.0.0/24 ip4:10.4.1.0/24 ip4:10.4.2.0/24 ip4:10.4.3.0/24 ip4:10.4.4.0/24 ip4:10.4.5.0/24 ip4:10.4.6.0/24 ip4:10.4.7.0/24"," ip4:192.0.2.0/24 -all"
log-queries
log-facility={dir}/dnsmasq.log
"""


def start_dnsmasq(folder, state_dir):
    address = free_loopback_address(53, socket.SOCK_DGRAM)
    conf = os.path.join(folder, "dnsmasq.conf")
    readable_log(os.path.join(folder, "dnsmasq.log"))
    with open(conf, "w") as f:
        f.write(DNSMASQ_CONF.format(dir=folder, address=address))
    pid = spawn(as_root(["/usr/sbin/dnsmasq", "--conf-file=" + conf, "--keep-in-foreground",
                         "--pid-file=" + os.path.join(folder, "dnsmasq.pid")]), os.path.join(folder, "stdout.log"))
    deadline = time.time() + 10
    while not os.path.exists(os.path.join(folder, "dnsmasq.log")) or \
            subprocess.run(["dig", "+short", "+time=1", "+tries=1", "@" + address, "prefs.example.test", "MX"],
                           capture_output=True).stdout.strip() == b"":
        if time.time() > deadline:
            raise SystemExit(f"dnsmasq did not answer on {address}:53; see " + folder)
        time.sleep(0.1)
    return [pid], {"address": address, "log": os.path.join(folder, "dnsmasq.log")}


TRUST_STORE = "/usr/local/share/ca-certificates"


def start_trusted(folder, state_dir):
    """Servers whose certificates a test authority signed, and that authority installed in the
    system's trust store under a name of its own, so a session trusts them through the store
    alone. The certificate names localhost and the TLS address but not 127.0.0.1: connecting
    by that address is a wrong name."""
    unique = "brevanto-test-%d-%d" % (os.getpid(), random.randint(0, 1 << 30))
    ca = make_authority(folder, "Brevanto Test CA " + unique)
    smtp_folder, pop_folder = os.path.join(folder, "smtp"), os.path.join(folder, "dovecot")
    os.makedirs(smtp_folder)
    os.makedirs(pop_folder)
    pids, info = start_smtp(smtp_folder, state_dir, ca, "DNS:localhost,IP:{tls_host}")
    try:
        pop_pids, pop = start_dovecot(pop_folder, state_dir, ca, {"tls": True})
    except BaseException:
        stop_pids(pids)
        raise
    pids += pop_pids
    installed = os.path.join(TRUST_STORE, unique + ".crt")
    subprocess.run(as_root(["cp", ca[0], installed]), check=True, capture_output=True)
    subprocess.run(as_root(["update-ca-certificates"]), check=True, capture_output=True)
    info.update({"pop3": pop["tls"], "pop3s": pop["tls_pop3s"], "pop3s_host": pop["pop3s_host"],
                 "pop3_log": pop["tls_log"], "installed_ca": installed})
    return pids, info


def stop_trusted(state_dir):
    """Takes the test authority out of the system's trust store again."""
    json_file = os.path.join(state_dir, "trusted.json")
    if not os.path.exists(json_file):
        return
    installed = json.load(open(json_file)).get("installed_ca")
    if installed and os.path.exists(installed):
        subprocess.run(as_root(["rm", "-f", installed]), check=True, capture_output=True)
        subprocess.run(as_root(["update-ca-certificates", "--fresh"]), check=True, capture_output=True)


def start_oauth(folder, state_dir):
    """The local OAuth2 provider with its SMTP and POP3 servers (oauth_server.py)."""
    http, smtp, smtp_xoauth2, pop3 = free_port(), free_port(), free_port(), free_port()
    pid = spawn(["/usr/bin/python3", os.path.join(HERE, "oauth_server.py"), folder, str(http), str(smtp),
                 str(smtp_xoauth2), str(pop3)], os.path.join(folder, "server.log"))
    wait_for_greeting(smtp, b"220")
    wait_for_greeting(smtp_xoauth2, b"220")
    wait_for_greeting(pop3, b"+OK")
    require_running([pid], folder)
    return [pid], {"http": http, "smtp": smtp, "smtp_xoauth2": smtp_xoauth2, "pop3": pop3, "folder": folder,
                   "client_id": "brevanto-test-client"}


def start_mailhost(folder, state_dir):
    import mailhost
    return mailhost.start(folder, state_dir)


def start_authhost(folder, state_dir):
    import authhost
    return authhost.start(folder, state_dir)


STARTERS = {"smtp": start_smtp, "sink": start_sink, "dovecot": start_dovecot, "dnsmasq": start_dnsmasq,
            "trusted": start_trusted, "oauth": start_oauth, "mailhost": start_mailhost,
            "authhost": start_authhost}


def is_running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def send_signal(pid, number):
    """Servers started through sudo belong to root: an ordinary user signals them through sudo."""
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass
    except PermissionError:
        subprocess.run(as_root(["kill", "-%d" % number, str(pid)]), capture_output=True)


def stop_pids(pids):
    for pid in pids:
        send_signal(pid, signal.SIGTERM)
    deadline = time.time() + 10
    for pid in pids:
        while is_running(pid):
            if time.time() > deadline:
                send_signal(pid, signal.SIGKILL)
            time.sleep(0.05)


def stop(state_dir, name):
    if name == "trusted":
        stop_trusted(state_dir)
    pid_file = os.path.join(state_dir, name + ".pids")
    if not os.path.exists(pid_file):
        return
    stop_pids([int(p) for p in open(pid_file).read().split()])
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
    if os.path.exists(folder):
        # What the servers wrote as root or as their own users goes too.
        subprocess.run(as_root(["rm", "-rf", folder]), check=True)
    os.makedirs(folder)
    pids, info = STARTERS[name](folder, state_dir)
    with open(os.path.join(state_dir, name + ".pids"), "w") as f:
        f.write(" ".join(map(str, pids)))
    with open(os.path.join(state_dir, name + ".json.tmp"), "w") as f:
        json.dump(info, f)
    os.replace(os.path.join(state_dir, name + ".json.tmp"), os.path.join(state_dir, name + ".json"))


if __name__ == "__main__":
    main()
