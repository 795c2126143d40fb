# The reference for the listing benchmark: one python imaplib session per run that logs in over
# IMAPS, selects the folder and fetches every message's UID, header and structure in one FETCH.
# Arguments: host port cafile user mailbox runs; the password comes in BENCH_IMAP_PASSWORD.
# Prints the best time in seconds, the number of messages fetched and the peak resident memory
# in KiB (holding the fetched data, as a listing holds its result).
import imaplib
import os
import resource
import ssl
import sys
import time

host, port, cafile, user, mailbox, runs = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6])
password = os.environ["BENCH_IMAP_PASSWORD"]
context = ssl.create_default_context(cafile=cafile)
best, count = None, 0
for _ in range(runs):
    start = time.perf_counter()
    imap = imaplib.IMAP4_SSL(host, port, ssl_context=context)
    imap.login(user, password)
    imap.select('"%s"' % mailbox)
    status, data = imap.fetch("1:*", "(UID RFC822.HEADER BODYSTRUCTURE)")
    imap.logout()
    elapsed = time.perf_counter() - start
    if status != "OK":
        sys.exit("FETCH failed: %r" % data)
    count = sum(1 for item in data if isinstance(item, tuple))
    best = elapsed if best is None else min(best, elapsed)
print("%.6f %d %d" % (best, count, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
