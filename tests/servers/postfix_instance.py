"""A Postfix instance of a fixture's own: configuration, queue and data folders in the fixture's
folder, the master started in the foreground so that its PID is the one to stop. Steps that need
root go through sudo for an ordinary user."""
import os
import subprocess
from collections import namedtuple

import fixture

# The services every instance needs besides its own smtpd lines in master.cf.
INTERNAL_SERVICES = """\
cleanup   unix n - n - 0 cleanup
qmgr      unix n - n 300 1 qmgr
rewrite   unix - - n - - trivial-rewrite
bounce    unix - - n - 0 bounce
defer     unix - - n - 0 bounce
trace     unix - - n - 0 bounce
verify    unix - - n - 1 verify
flush     unix n - n 1000? 0 flush
proxymap  unix - - n - - proxymap
smtp      unix - - n - - smtp
relay     unix - - n - - smtp
showq     unix n - n - - showq
error     unix - - n - - error
retry     unix - - n - - error
discard   unix - - n - - discard
virtual   unix - n n - - virtual
anvil     unix - - n - 1 anvil
scache    unix - - n - 1 scache
postlog   unix-dgram n - n - 1 postlogd
"""

Paths = namedtuple("Paths", "dir queue data log")


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def paths(folder):
    """Where the instance keeps its configuration (made here), queue, data and log."""
    d = os.path.join(folder, "postfix")
    os.makedirs(d)
    return Paths(d, os.path.join(folder, "postfix-queue"), os.path.join(folder, "postfix-data"),
                 fixture.readable_log(os.path.join(folder, "postfix.log")))


def launch(folder, where, wrap=fixture.as_root):
    """Starts the master once main.cf and master.cf are written. Postfix wants its configuration and
    queue owned by root, whoever runs the tests; its check makes the queue's folders. `wrap` turns
    the master's command into the one to run as root."""
    subprocess.run(fixture.as_root(["mkdir", where.queue, where.data]), check=True)
    subprocess.run(fixture.as_root(["chown", "-R", "root:root", where.dir, where.queue]), check=True)
    subprocess.run(fixture.as_root(["chown", "postfix", where.data]), check=True)
    subprocess.run(fixture.as_root(["/usr/sbin/postfix", "-c", where.dir, "check"]), check=True)
    return fixture.spawn(wrap(["/usr/lib/postfix/sbin/master", "-c", where.dir, "-s"]),
                         os.path.join(folder, "postfix.stdout.log"))
