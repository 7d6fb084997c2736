#!/usr/bin/python3
"""A real mail host on loopback: Postfix for the domain verein.example.com, delivering into maildirs that
Dovecot serves over IMAP and POP3, and relays that refuse, so that mail sent to it comes back as
real delivery reports in the sender's mailbox.

Started by fixture.py (start mailhost STATE_DIR); STATE_DIR/mailhost.json then holds:
  smtp           Postfix submission port on 127.0.0.1: accepts any verein.example.com recipient and
                 bounces afterwards (the reports land in absender@verein.example.com's INBOX)
  smtp_rcpt      Postfix port that refuses unknown verein.example.com recipients at RCPT (550 5.1.1)
  imap, pop3     Dovecot with STARTTLS/STLS offered (test certificate in `cert`)
  tls_host       loopback address whose ports 993 and 995 speak TLS from the start
  plain_imap, plain_pop3   a second Dovecot without TLS over the same maildirs; its IMAP offers
                 no MOVE. Wrong-password cases belong here: Dovecot delays the next good login
                 from an address after a failed one.
  maildir        root of the maildirs: <root>/verein.example.com/<user>/
  password       the password of every mailbox (any user name logs in to Dovecot with it)
Destinations: absender@verein.example.com and absender-1 … absender-50@verein.example.com (senders), kunde@verein.example.com
(exists), voll@verein.example.com (its
mailbox is full: 5.2.2), any other @verein.example.com (unknown: 5.1.1), anyone@streng.example.com (a relay
answering 550 5.7.1), anyone@zoegernd.example.com (a relay answering 450: a delay report after a few seconds).

Helpers for tests (run as any user; steps that need root go through sudo):
  mailhost.py drop STATE_DIR USER FILE...     puts each file into USER's INBOX as it is
  mailhost.py send STATE_DIR FROM TO FILE     submits FILE over SMTP
  mailhost.py samples STATE_DIR OUT_DIR SENDER RECIPIENT MESSAGE_ID RUN_HEADER
                                              writes reports of other servers' forms, a vacation
                                              reply, unrelated, 10 MB and damaged messages to OUT_DIR
                                              (sample_messages.py), for drop
  mailhost.py count STATE_DIR USER [FOLDER]   prints how many messages the folder holds
  mailhost.py unseen STATE_DIR USER           prints how many INBOX messages are not marked seen
  mailhost.py wait STATE_DIR USER N [SECONDS] waits until the INBOX holds at least N messages
  mailhost.py copy STATE_DIR USER OUT_DIR     copies the INBOX's message files to OUT_DIR, readable
"""
import json
import os
import shutil
import smtplib
import subprocess
import sys
import time
import uuid

import fixture
import postfix_instance

DOMAIN = "verein.example.com"
# Every mailbox has this password. Each test takes a sender of its own (absender-1 … absender-50)
# so that it sees only its own reports, also when tests run side by side.
PASSWORD = "geheim"
USERS = ["absender", "kunde", "voll"] + ["absender-%d" % n for n in range(1, 51)]
NOBODY = 65534

MAIN_CF = """\
compatibility_level = 3.6
queue_directory = {queue}
data_directory = {data}
mail_owner = postfix
setgid_group = postdrop
myhostname = mx.verein.example.com
mydomain = verein.example.com
myorigin = verein.example.com
mydestination =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
smtpd_relay_restrictions = permit_mynetworks, reject
smtpd_reject_unlisted_recipient = no
alias_maps =
alias_database =
virtual_mailbox_domains = verein.example.com
virtual_mailbox_base = {maildir}
virtual_mailbox_maps = texthash:{dir}/vmailbox
virtual_uid_maps = static:{nobody}
virtual_gid_maps = static:{nobody}
virtual_minimum_uid = 100
transport_maps = texthash:{dir}/transport
smtp_dns_support_level = disabled
smtp_host_lookup = native
queue_run_delay = 1s
minimal_backoff_time = 2s
maximal_backoff_time = 60s
maximal_queue_lifetime = 1h
bounce_queue_lifetime = 1h
delay_warning_time = 2s
maillog_file = {log}
maillog_file_prefixes = {folder}
biff = no
append_dot_mydomain = no
# A returned message comes back whole, up to the size a mail may have.
message_size_limit = 52428800
bounce_size_limit = 52428800
virtual_mailbox_limit = 0
smtpd_banner = $myhostname ESMTP
"""

MASTER_CF = """\
127.0.0.1:{smtp} inet n - n - - smtpd
127.0.0.1:{smtp_rcpt} inet n - n - - smtpd -o smtpd_reject_unlisted_recipient=yes
"""

DOVECOT_CONF = """\
base_dir = {dir}/run
state_dir = {dir}/state
log_path = {dir}/dovecot.log
protocols = imap pop3
listen = 127.0.0.1, {tls_host}
ssl = {ssl}
{ssl_files}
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
{capability}
service imap-login {{
  inet_listener imap {{
    address = 127.0.0.1
    port = {imap}
  }}
  inet_listener imaps {{
    address = {tls_host}
    port = {imaps}
  }}
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {pop3}
  }}
  inet_listener pop3s {{
    address = {tls_host}
    port = {pop3s}
  }}
}}
service anvil {{
  chroot =
}}
pop3_uidl_format = %08Xu%08Xv
"""

# The plain instance offers what a server without MOVE offers, so the copy-and-expunge way is
# taken there.
PLAIN_CAPABILITY = "imap_capability = IMAP4rev1 LITERAL+ SASL-IR LOGIN-REFERRALS ID ENABLE IDLE UIDPLUS NAMESPACE"


write = postfix_instance.write


def start_dovecot(folder, name, maildir, tls, tls_host, cert_files):
    d = os.path.join(folder, name)
    for sub in ("run", "state", "index"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    subprocess.run(fixture.as_root(["chown", f"{NOBODY}:{NOBODY}", os.path.join(d, "index")]), check=True)
    ports = {"imap": fixture.free_port(), "pop3": fixture.free_port()}
    ssl_files = "ssl_cert = <{}\nssl_key = <{}".format(*cert_files) if tls else ""
    write(os.path.join(d, "dovecot.conf"), DOVECOT_CONF.format(
        dir=d, ssl="yes" if tls else "no", ssl_files=ssl_files, password=PASSWORD, maildir=maildir, nobody=NOBODY,
        tls_host=tls_host, imap=ports["imap"], pop3=ports["pop3"], imaps=993 if tls else 0,
        pop3s=995 if tls else 0, capability="" if tls else PLAIN_CAPABILITY))
    fixture.readable_log(os.path.join(d, "dovecot.log"))
    pid = fixture.spawn(fixture.as_root(["/usr/sbin/dovecot", "-c", os.path.join(d, "dovecot.conf"), "-F"]),
                        os.path.join(d, "stdout.log"))
    ports["log"] = os.path.join(d, "dovecot.log")
    return pid, ports


def start_postfix(folder, maildir, sinks):
    where = postfix_instance.paths(folder)
    d = where.dir
    ports = {"smtp": fixture.free_port(), "smtp_rcpt": fixture.free_port()}
    write(os.path.join(d, "main.cf"), MAIN_CF.format(queue=where.queue, data=where.data, maildir=maildir, dir=d,
                                                     nobody=NOBODY, log=where.log, folder=folder))
    write(os.path.join(d, "master.cf"), (MASTER_CF + postfix_instance.INTERNAL_SERVICES).format(**ports))
    write(os.path.join(d, "vmailbox"), "".join(f"{user}@{DOMAIN} {DOMAIN}/{user}/\n" for user in USERS))
    write(os.path.join(d, "transport"),
          # Postfix's own delivery agents refuse a size limit below the message size, and Dovecot's
          # quota needs its LMTP server: the full mailbox is Postfix's error agent with the status
          # a full mailbox gets, which yields the same report.
          f"voll@{DOMAIN} error:5.2.2 Mailbox full\n"
          f"streng.example.com smtp:[127.0.0.1]:{sinks['policy']}\n"
          f"zoegernd.example.com smtp:[127.0.0.1]:{sinks['temp']}\n")
    return postfix_instance.launch(folder, where), ports


def start(folder, state_dir):
    folder = os.path.abspath(folder)  # Postfix takes absolute paths only
    maildir = os.path.join(folder, "mail")
    os.makedirs(maildir)
    tls_host = fixture.free_loopback_address([993, 995])
    cert_files = fixture.make_certificate(folder, tls_host)
    subprocess.run(fixture.as_root(["chown", f"{NOBODY}:{NOBODY}", maildir]), check=True)
    pids, info = [], {"maildir": maildir, "tls_host": tls_host, "cert": cert_files[0], "password": PASSWORD,
                      "domain": DOMAIN}
    try:
        sinks = {"policy": fixture.free_port(), "temp": fixture.free_port()}
        faults = {"policy": ["-f", "rcpt", "-B", "550 5.7.1 Message refused by policy"],
                  "temp": ["-r", "rcpt", "-b", "450 4.2.0 Try again later"]}
        for name, port in sinks.items():
            pids.append(fixture.spawn(fixture.as_root(["/usr/sbin/smtp-sink", "-u", "nobody", "-h", name + ".test",
                                                       "-a", *faults[name], f"127.0.0.1:{port}", "64"]),
                                      os.path.join(folder, name + "-sink.log")))
        pid, main = start_dovecot(folder, "dovecot", maildir, True, tls_host, cert_files)
        pids.append(pid)
        pid, plain = start_dovecot(folder, "dovecot-plain", maildir, False, tls_host, cert_files)
        pids.append(pid)
        pid, smtp = start_postfix(folder, maildir, sinks)
        pids.append(pid)
        for port in sinks.values():
            fixture.wait_for_greeting(port, b"220")
        for port in (main["imap"], plain["imap"]):
            fixture.wait_for_greeting(port, b"* OK")
        for port in (main["pop3"], plain["pop3"]):
            fixture.wait_for_greeting(port, b"+OK")
        for port in smtp.values():
            fixture.wait_for_greeting(port, b"220", timeout=30)
        fixture.require_running(pids, folder)
    except BaseException:
        fixture.stop_pids(pids)
        raise
    info.update(smtp)
    info.update({"imap": main["imap"], "pop3": main["pop3"], "log": main["log"],
                 "plain_imap": plain["imap"], "plain_pop3": plain["pop3"], "plain_log": plain["log"],
                 "postfix_log": os.path.join(folder, "postfix.log")})
    return pids, info


def state(state_dir):
    with open(os.path.join(state_dir, "mailhost.json")) as f:
        return json.load(f)


def inbox(info, user, folder=None):
    local, domain = user.split("@")
    box = os.path.join(info["maildir"], domain, local)
    # Dovecot's maildir++ layout: a subfolder a/b is the directory ".a.b".
    return os.path.join(box, "." + folder.replace("/", ".")) if folder else box


def run_as_root_again():
    """Maildirs belong to the user Dovecot runs as: an ordinary user does these steps through sudo."""
    if os.geteuid() != 0:
        sys.exit(subprocess.run(fixture.as_root(["/usr/bin/python3", os.path.abspath(__file__)] + sys.argv[1:]))
                 .returncode)


def drop(info, user, files):
    """Places messages straight into the maildir, as a delivery agent would (tmp, then new)."""
    box = inbox(info, user)
    # Every folder made here belongs to the user Postfix and Dovecot deliver and read as.
    for path in (os.path.dirname(box), box, *(os.path.join(box, sub) for sub in ("tmp", "new", "cur"))):
        if not os.path.isdir(path):
            os.mkdir(path)
            os.chown(path, NOBODY, NOBODY)
    for path in files:
        name = "%d.%s.fixture" % (time.time(), uuid.uuid4().hex)
        staged = os.path.join(box, "tmp", name)
        shutil.copyfile(path, staged)
        os.chown(staged, NOBODY, NOBODY)
        os.rename(staged, os.path.join(box, "new", name))


def message_files(info, user, folder=None):
    box = inbox(info, user, folder)
    return sorted(os.path.join(box, sub, name) for sub in ("new", "cur")
                  if os.path.isdir(os.path.join(box, sub)) for name in os.listdir(os.path.join(box, sub)))


def send(info, sender, recipient, path):
    with open(path, "rb") as f, smtplib.SMTP("127.0.0.1", info["smtp"], timeout=30) as smtp:
        smtp.sendmail(sender, [recipient], f.read())


def main():
    action, state_dir = sys.argv[1:3]
    info = state(state_dir)
    if action == "send":
        send(info, *sys.argv[3:6])
        return
    if action == "samples":
        import sample_messages
        for path in sample_messages.write_all(*sys.argv[3:8]):
            print(path)
        return
    run_as_root_again()
    user = sys.argv[3]
    if action == "drop":
        drop(info, user, sys.argv[4:])
    elif action == "count":
        print(len(message_files(info, user, sys.argv[4] if len(sys.argv) > 4 else None)))
    elif action == "unseen":
        # Maildir keeps the flags in the file name: "…:2,S" is seen.
        names = [os.path.basename(path) for path in message_files(info, user)]
        print(sum(1 for name in names if ":2," not in name or "S" not in name.rpartition(":2,")[2]))
    elif action == "wait":
        wanted, seconds = int(sys.argv[4]), float(sys.argv[5]) if len(sys.argv) > 5 else 60
        deadline = time.time() + seconds
        while len(message_files(info, user)) < wanted:
            if time.time() > deadline:
                sys.exit(f"{user} holds {len(message_files(info, user))} messages, not {wanted}, "
                         f"after {seconds} s; see {info['postfix_log']}")
            time.sleep(0.2)
    elif action == "copy":
        out = sys.argv[4]
        for path in message_files(info, user):
            # Dovecot adds its flags to the name once it has seen a message; the key is the rest.
            target = os.path.join(out, os.path.basename(path).split(":")[0])
            shutil.copyfile(path, target)
            os.chmod(target, 0o644)
    else:
        sys.exit("unknown action " + action)


if __name__ == "__main__":
    main()
