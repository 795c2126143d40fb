# The reference for many small files: one python smtplib session (STARTTLS, login) sends every
# message file of a directory, in name order, to the account itself; then an IMAP session that was
# open before the first message waits until all of them are in INBOX, found by a text of their
# Subject, and removes them again after the clock stopped.
# Arguments: host submission_port imaps_port cafile user directory subject_text timeout_seconds;
# the password comes in BENCH_PASSWORD. Prints the seconds until all arrived and until all were sent.
import imaplib
import os
import smtplib
import ssl
import sys
import time

host, smtp_port, imaps_port, cafile, user, directory, text, timeout = sys.argv[1:9]
password = os.environ["BENCH_PASSWORD"]
messages = []
for name in sorted(os.listdir(directory)):
    with open(os.path.join(directory, name), "rb") as f:
        messages.append(f.read())
context = ssl.create_default_context(cafile=cafile)
imap = imaplib.IMAP4_SSL(host, int(imaps_port), ssl_context=context)
imap.login(user, password)
imap.select("INBOX")
criteria = ("UNDELETED", "SUBJECT", '"%s"' % text)

start = time.perf_counter()
smtp = smtplib.SMTP(host, int(smtp_port))
smtp.starttls(context=context)
smtp.login(user, password)
for message in messages:
    smtp.sendmail(user, [user], message)
smtp.quit()
sent = time.perf_counter() - start
uids = []
while True:
    imap.noop()
    status, data = imap.uid("SEARCH", None, *criteria)
    uids = data[0].split() if status == "OK" and data and data[0] else []
    if len(uids) >= len(messages):
        break
    if time.perf_counter() - start > float(timeout):
        sys.exit("only %d of %d messages arrived in INBOX" % (len(uids), len(messages)))
    time.sleep(0.02)
elapsed = time.perf_counter() - start

imap.uid("STORE", b",".join(uids).decode(), "+FLAGS.SILENT", "(\\Deleted)")
imap.uid("EXPUNGE", b",".join(uids).decode())
imap.logout()
print("%.6f %.6f" % (elapsed, sent))
