#!/usr/bin/python3
"""A receiving mail host that checks what it receives with the milters of the field, on loopback:
one Postfix of its own with

  submission services that DKIM-sign mail from absender.example.org (opendkim in sign mode, a key
  made at start with opendkim-genkey) and pass it on to the inbound service, as the sender's
  provider would; one signs every header the program writes, the other leaves out List-Unsubscribe-Post;
  an inbound service that verifies with opendkim (verify), opendmarc and
  postfix-policyd-spf-python, each adding an Authentication-Results field under the authserv-id
  authhost.test, and delivers to maildirs that Dovecot serves over IMAP.

The milters learn the test domains from a dnsmasq of its own: opendkim through its Nameservers
setting; the SPF policy server (run by Postfix) and opendmarc read /etc/resolv.conf, so Postfix's
master and opendmarc run in a private mount namespace where a resolv.conf naming that dnsmasq is
bound over the machine's. The machine's own /etc/resolv.conf is never changed.

DNS of the test domains (below the names reserved for examples, so that the program's address
check takes them; they are answered only by the dnsmasq here):
  absender.example.org  SPF "v=spf1 ip4:127.0.0.1 -all", DKIM key at mail._domainkey, DMARC p=reject
  fremd.example.net     SPF "v=spf1 ip4:192.0.2.1 -all" (not this host), DMARC p=reject, never signed

Started by fixture.py (start authhost STATE_DIR); STATE_DIR/authhost.json then holds:
  submit          submission port: signs absender.example.org with every header
  submit_partial  submission port: signs without List-Unsubscribe-Post
  inbound         the inbound service itself (mail sent here directly is not signed)
  imap, pop3      Dovecot's ports, no TLS; every mailbox has the password `password`
  authserv_id     the receiving host's authserv-id
Mailboxes: vorstand@absender.example.org, newsletter@absender.example.org, info@fremd.example.net.
"""
import os
import re
import socket
import subprocess
import time

import fixture
import postfix_instance

AUTHSERV_ID = "authhost.test"
PASSWORD = "geheim"
USERS = ["vorstand@absender.example.org", "newsletter@absender.example.org", "info@fremd.example.net"]
NOBODY = 65534
SELECTOR = "mail"
# What the program's mails carry; the partial signer leaves out List-Unsubscribe-Post.
FULL_HEADERS = "From,To,Cc,Subject,Date,Message-ID,Reply-To,MIME-Version,Content-Type," \
               "Content-Transfer-Encoding,List-Unsubscribe,List-Unsubscribe-Post,List-Id"
PARTIAL_HEADERS = FULL_HEADERS.replace(",List-Unsubscribe-Post", "")

DNSMASQ_CONF = """\
port=53
listen-address={address}
bind-interfaces
no-resolv
no-hosts
local=/example.org/
local=/example.net/
txt-record=absender.example.org,"v=spf1 ip4:127.0.0.1 -all"
txt-record={selector}._domainkey.absender.example.org,{dkim_key}
txt-record=_dmarc.absender.example.org,"v=DMARC1; p=reject"
txt-record=fremd.example.net,"v=spf1 ip4:192.0.2.1 -all"
txt-record=_dmarc.fremd.example.net,"v=DMARC1; p=reject"
log-queries
log-facility={dir}/dnsmasq.log
"""

OPENDKIM_SIGN_CONF = """\
Mode s
Socket inet:{port}@127.0.0.1
PidFile {dir}/opendkim-{name}.pid
Syslog no
RequireSafeKeys no
Domain absender.example.org
Selector {selector}
KeyFile {key}
Canonicalization relaxed/relaxed
SignHeaders {headers}
"""

# Nothing counts as internal: mail from 127.0.0.1 is verified like any other. The resolver
# opendkim is built with (libunbound) asks no server on loopback unless told.
UNBOUND_CONF = """\
server:
  do-not-query-localhost: no
  module-config: "iterator"
"""
OPENDKIM_VERIFY_CONF = """\
Mode v
Socket inet:{port}@127.0.0.1
PidFile {dir}/opendkim-verify.pid
Syslog no
AuthservID {authserv_id}
AlwaysAddARHeader yes
InternalHosts {dir}/nobody-inside
Nameservers {nameserver}
ResolverConfiguration {dir}/unbound.conf
"""

OPENDMARC_CONF = """\
Socket inet:{port}@127.0.0.1
PidFile {dir}/opendmarc.pid
Syslog false
AuthservID {authserv_id}
TrustedAuthservIDs {authserv_id}
IgnoreHosts {dir}/nobody-inside
RejectFailures false
SPFSelfValidate false
FailureReports false
RequiredHeaders false
"""

# Neither the SPF policy server nor opendmarc refuses a failing mail: it is delivered with the
# fields that say it failed, so that a test can read what a refusing provider would have judged.
POLICYD_SPF_CONF = """\
debugLevel = 1
HELO_reject = No_Check
Mail_From_reject = False
PermError_reject = False
TempError_Defer = False
skip_addresses = 192.0.2.255/32
Header_Type = AR
Authserv_Id = {authserv_id}
Hide_Receiver = No
"""

MAIN_CF = """\
compatibility_level = 3.6
queue_directory = {queue}
data_directory = {data}
mail_owner = postfix
setgid_group = postdrop
myhostname = {authserv_id}
mydomain = authhost.test
myorigin = authhost.test
mydestination =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
smtpd_relay_restrictions = permit_mynetworks, reject
alias_maps =
alias_database =
virtual_mailbox_domains = absender.example.org fremd.example.net
virtual_mailbox_base = {maildir}
virtual_mailbox_maps = texthash:{dir}/vmailbox
virtual_uid_maps = static:{nobody}
virtual_gid_maps = static:{nobody}
virtual_minimum_uid = 100
smtp_dns_support_level = disabled
smtp_host_lookup = native
queue_run_delay = 1s
minimal_backoff_time = 2s
maximal_backoff_time = 10s
milter_default_action = tempfail
policyd-spf_time_limit = 3600
maillog_file = {log}
maillog_file_prefixes = {folder}
biff = no
append_dot_mydomain = no
smtpd_banner = $myhostname ESMTP
"""

# Submitted mail is signed and then handed to the inbound service over SMTP, as it would reach
# the recipient's provider.
MASTER_CF = """\
127.0.0.1:{submit} inet n - n - - smtpd -o smtpd_milters=inet:127.0.0.1:{sign_full} -o content_filter=smtp:[127.0.0.1]:{inbound}
127.0.0.1:{submit_partial} inet n - n - - smtpd -o smtpd_milters=inet:127.0.0.1:{sign_partial} -o content_filter=smtp:[127.0.0.1]:{inbound}
127.0.0.1:{inbound} inet n - n - - smtpd -o smtpd_milters=inet:127.0.0.1:{verify},inet:127.0.0.1:{dmarc} -o smtpd_recipient_restrictions=check_policy_service,unix:private/policyd-spf,permit_mynetworks,reject
policyd-spf unix - n n - 0 spawn user=nobody argv=/usr/bin/policyd-spf {spf_conf}
"""

DOVECOT_CONF = """\
base_dir = {dir}/run
state_dir = {dir}/state
log_path = {dir}/dovecot.log
protocols = imap pop3
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_failure_delay = 0
auth_mechanisms = plain login
passdb {{
  driver = static
  args = password={password}
}}
userdb {{
  driver = static
  args = uid={nobody} gid={nobody} home={maildir}/%d/%n
}}
mail_location = maildir:{maildir}/%d/%n:INDEX={dir}/index/%d/%n
service imap-login {{
  inet_listener imap {{
    address = 127.0.0.1
    port = {imap}
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {pop3}
  }}
  inet_listener pop3s {{
    port = 0
  }}
}}
service anvil {{
  chroot =
}}
pop3_uidl_format = %08Xu%08Xv
"""


write = postfix_instance.write


def with_own_resolver(resolv_conf, args):
    """The command in a private mount namespace whose /etc/resolv.conf is `resolv_conf`; exec keeps
    the PID, so the server is stopped by the one the fixture records."""
    script = 'mount --bind "$0" /etc/resolv.conf && exec "$@"'
    return fixture.as_root(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, resolv_conf] + args)


def dkim_key(folder):
    """A fresh signing key; the DNS record's value as dnsmasq writes it (strings of at most 255)."""
    subprocess.run(["/usr/sbin/opendkim-genkey", "-b", "1024", "-d", "absender.example.org", "-s", SELECTOR, "-D", folder],
                   check=True, capture_output=True)
    record = open(os.path.join(folder, SELECTOR + ".txt")).read()
    value = "".join(re.findall(r'"([^"]*)"', record))
    return os.path.join(folder, SELECTOR + ".private"), ",".join(
        '"%s"' % value[i:i + 255] for i in range(0, len(value), 255))


def start_dnsmasq(folder, key_record):
    address = fixture.free_loopback_address(53, socket.SOCK_DGRAM)
    conf = os.path.join(folder, "dnsmasq.conf")
    fixture.readable_log(os.path.join(folder, "dnsmasq.log"))
    write(conf, DNSMASQ_CONF.format(address=address, selector=SELECTOR, dkim_key=key_record, dir=folder))
    pid = fixture.spawn(fixture.as_root(["/usr/sbin/dnsmasq", "--conf-file=" + conf, "--keep-in-foreground",
                                         "--pid-file=" + os.path.join(folder, "dnsmasq.pid")]),
                        os.path.join(folder, "dnsmasq.stdout.log"))
    deadline = time.time() + 10
    while subprocess.run(["dig", "+short", "+time=1", "+tries=1", "@" + address, "_dmarc.fremd.example.net", "TXT"],
                         capture_output=True).stdout.strip() == b"":
        if time.time() > deadline:
            fixture.stop_pids([pid])
            raise SystemExit(f"dnsmasq did not answer on {address}:53; see " + folder)
        time.sleep(0.1)
    return pid, address


def wait_for_port(port, timeout=15.0):
    """Milters greet nobody: ready when they accept a connection."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.1)
    raise SystemExit(f"nothing listens on port {port} after {timeout} s")


def start_milters(folder, nameserver, resolv_conf, key):
    ports = {name: fixture.free_port() for name in ("sign_full", "sign_partial", "verify", "dmarc")}
    write(os.path.join(folder, "nobody-inside"), "192.0.2.254\n")
    pids = []
    for name, headers in (("sign_full", FULL_HEADERS), ("sign_partial", PARTIAL_HEADERS)):
        conf = os.path.join(folder, f"opendkim-{name}.conf")
        write(conf, OPENDKIM_SIGN_CONF.format(port=ports[name], dir=folder, name=name, selector=SELECTOR, key=key,
                                              headers=headers))
        pids.append(fixture.spawn(fixture.as_root(["/usr/sbin/opendkim", "-f", "-x", conf]),
                                  os.path.join(folder, f"opendkim-{name}.log")))
    write(os.path.join(folder, "unbound.conf"), UNBOUND_CONF)
    conf = os.path.join(folder, "opendkim-verify.conf")
    write(conf, OPENDKIM_VERIFY_CONF.format(port=ports["verify"], dir=folder, authserv_id=AUTHSERV_ID,
                                            nameserver=nameserver))
    pids.append(fixture.spawn(fixture.as_root(["/usr/sbin/opendkim", "-f", "-x", conf]),
                              os.path.join(folder, "opendkim-verify.log")))
    conf = os.path.join(folder, "opendmarc.conf")
    write(conf, OPENDMARC_CONF.format(port=ports["dmarc"], dir=folder, authserv_id=AUTHSERV_ID))
    pids.append(fixture.spawn(with_own_resolver(resolv_conf, ["/usr/sbin/opendmarc", "-f", "-c", conf]),
                              os.path.join(folder, "opendmarc.log")))
    return pids, ports


def start_postfix(folder, maildir, resolv_conf, milters):
    where = postfix_instance.paths(folder)
    d = where.dir
    ports = {name: fixture.free_port() for name in ("submit", "submit_partial", "inbound")}
    spf_conf = os.path.join(d, "policyd-spf.conf")
    write(spf_conf, POLICYD_SPF_CONF.format(authserv_id=AUTHSERV_ID))
    write(os.path.join(d, "main.cf"), MAIN_CF.format(queue=where.queue, data=where.data, maildir=maildir, dir=d,
                                                     nobody=NOBODY, log=where.log, folder=folder,
                                                     authserv_id=AUTHSERV_ID))
    write(os.path.join(d, "master.cf"),
          (MASTER_CF + postfix_instance.INTERNAL_SERVICES).format(spf_conf=spf_conf, **ports, **milters))
    write(os.path.join(d, "vmailbox"), "".join(f"{user} {user.split('@')[1]}/{user.split('@')[0]}/\n"
                                               for user in USERS))
    return postfix_instance.launch(folder, where, lambda args: with_own_resolver(resolv_conf, args)), ports


def start_dovecot(folder, maildir):
    d = os.path.join(folder, "dovecot")
    for sub in ("run", "state", "index"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    subprocess.run(fixture.as_root(["chown", f"{NOBODY}:{NOBODY}", os.path.join(d, "index")]), check=True)
    imap, pop3 = fixture.free_port(), fixture.free_port()
    write(os.path.join(d, "dovecot.conf"), DOVECOT_CONF.format(dir=d, password=PASSWORD, maildir=maildir,
                                                               nobody=NOBODY, imap=imap, pop3=pop3))
    fixture.readable_log(os.path.join(d, "dovecot.log"))
    pid = fixture.spawn(fixture.as_root(["/usr/sbin/dovecot", "-c", os.path.join(d, "dovecot.conf"), "-F"]),
                        os.path.join(d, "stdout.log"))
    return pid, imap, pop3


# The programs the host is made of, with the Debian packages they come from.
PROGRAMS = {"/usr/sbin/opendkim": "opendkim", "/usr/sbin/opendkim-genkey": "opendkim-tools",
            "/usr/sbin/opendmarc": "opendmarc", "/usr/bin/policyd-spf": "postfix-policyd-spf-python",
            "/usr/lib/postfix/sbin/master": "postfix", "/usr/sbin/dovecot": "dovecot-imapd",
            "/usr/sbin/dnsmasq": "dnsmasq-base", "/usr/bin/dig": "dnsutils", "/usr/bin/unshare": "util-linux"}


def start(folder, state_dir):
    missing = sorted({package for path, package in PROGRAMS.items() if not os.path.exists(path)})
    if missing:
        raise SystemExit("the receiving test host needs the Debian packages " + ", ".join(missing))
    maildir = os.path.join(folder, "mail")
    os.makedirs(maildir)
    subprocess.run(fixture.as_root(["chown", f"{NOBODY}:{NOBODY}", maildir]), check=True)
    key, key_record = dkim_key(folder)
    pids = []
    try:
        pid, nameserver = start_dnsmasq(folder, key_record)
        pids.append(pid)
        resolv_conf = os.path.join(folder, "resolv.conf")
        write(resolv_conf, f"nameserver {nameserver}\noptions timeout:2 attempts:1\n")
        milter_pids, milters = start_milters(folder, nameserver, resolv_conf, key)
        pids += milter_pids
        pid, imap, pop3 = start_dovecot(folder, maildir)
        pids.append(pid)
        for port in milters.values():
            wait_for_port(port)
        pid, smtp = start_postfix(folder, maildir, resolv_conf, milters)
        pids.append(pid)
        fixture.wait_for_greeting(imap, b"* OK")
        fixture.wait_for_greeting(pop3, b"+OK")
        for port in smtp.values():
            fixture.wait_for_greeting(port, b"220", timeout=30)
        fixture.require_running(pids, folder)
    except BaseException:
        fixture.stop_pids(pids)
        raise
    info = {"imap": imap, "pop3": pop3, "password": PASSWORD, "authserv_id": AUTHSERV_ID, "maildir": maildir,
            "nameserver": nameserver, "postfix_log": os.path.join(folder, "postfix.log"), "folder": folder}
    info.update(smtp)
    return pids, info
