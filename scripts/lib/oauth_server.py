#!/usr/bin/env python3
"""A small OAuth 2.0 authorization server for the test mail stack; loopback only, memory only.

  GET  /authorize        approves at once (user: login_hint, else the first account) and
                         redirects to the loopback redirect_uri with code and state
  POST /token            grants authorization_code (PKCE S256 or plain checked), refresh_token
                         and the device code (RFC 8628)
  POST /device           device authorization: device_code, user_code, verification addresses
  GET  /device/verify    the user's approval of a user_code (user: login_hint, else the first)
  POST /introspect       RFC 7662, for Dovecot's oauth2 passdb (introspection_mode = post)
  POST /admin/revoke     user=NAME: every token of that user stops working; with access_only=1
                         only the access tokens (tests)

A client_id ending in "-short" gets access tokens that expire after 3 seconds.
"""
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

LOOPBACK_HOSTS = {"127.0.0.1", "localhost", "[::1]", "::1"}
CODE_TTL = 120
DEVICE_TTL = 300
LONG_TTL = 3600
SHORT_TTL = 3

lock = threading.Lock()
codes = {}  # code -> dict(user, client_id, redirect_uri, challenge, method, scope, expires)
devices = {}  # device_code -> dict(user_code, client_id, scope, user, expires, last_poll)
access_tokens = {}  # token -> dict(user, scope, expires)
refresh_tokens = {}  # token -> dict(user, client_id, scope)
default_user = ""


def now():
    return time.time()


def issue(user, client_id, scope, refresh=None):
    ttl = SHORT_TTL if client_id.endswith("-short") else LONG_TTL
    token = "at-" + secrets.token_urlsafe(24)
    access_tokens[token] = {"user": user, "scope": scope, "expires": now() + ttl}
    if refresh is None:
        refresh = "rt-" + secrets.token_urlsafe(24)
        refresh_tokens[refresh] = {"user": user, "client_id": client_id, "scope": scope}
    return {"access_token": token, "token_type": "Bearer", "expires_in": ttl, "refresh_token": refresh,
            "scope": scope}


def pkce_ok(entry, verifier):
    challenge = entry["challenge"]
    if not challenge:
        return True
    if not verifier:
        return False
    if entry["method"] == "S256":
        digest = hashlib.sha256(verifier.encode("ascii")).digest()
        return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii") == challenge
    return entry["method"] == "plain" and verifier == challenge


def loopback_redirect(uri):
    parts = urllib.parse.urlsplit(uri)
    return parts.scheme == "http" and parts.hostname is not None and (
        parts.netloc.rsplit(":", 1)[0] in LOOPBACK_HOSTS or parts.hostname in LOOPBACK_HOSTS)


class Handler(BaseHTTPRequestHandler):
    server_version = "StowboxTestAuth/1"

    def log_message(self, fmt, *args):  # the log never shows tokens: only method, path and status
        sys.stderr.write("%s %s\n" % (time.strftime("%H:%M:%S"), fmt % args))

    def log_request(self, code="-", size="-"):
        self.log_message("%s %s %s", self.command, self.path.split("?", 1)[0], code)

    def reply(self, status, body=None, headers=None):
        data = json.dumps(body).encode() if body is not None else b""
        self.send_response(status)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        if body is not None:
            self.send_header("Content-Type", "application/json")
            self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def error(self, status, code, description=""):
        self.reply(status, {"error": code, "error_description": description})

    def form(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > 65536:
            return {}
        raw = self.rfile.read(length).decode("utf-8", "replace")
        return {k: v[0] for k, v in urllib.parse.parse_qs(raw, keep_blank_values=True).items()}

    def query(self):
        q = urllib.parse.urlsplit(self.path).query
        return {k: v[0] for k, v in urllib.parse.parse_qs(q, keep_blank_values=True).items()}

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        q = self.query()
        if path == "/authorize":
            return self.authorize(q)
        if path == "/device/verify":
            return self.verify_device(q)
        self.error(404, "not_found")

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        f = self.form()
        handlers = {"/token": self.token, "/device": self.device, "/introspect": self.introspect,
                    "/admin/revoke": self.revoke}
        if path in handlers:
            with lock:
                return handlers[path](f)
        self.error(404, "not_found")

    # RFC 6749 section 4.1.1 and RFC 7636 section 4.3.
    def authorize(self, q):
        redirect = q.get("redirect_uri", "")
        if not loopback_redirect(redirect):
            return self.error(400, "invalid_request", "redirect_uri must be http on a loopback address")
        if q.get("response_type") != "code" or not q.get("client_id"):
            return self.error(400, "invalid_request", "response_type=code and client_id are required")
        method = q.get("code_challenge_method", "plain") if q.get("code_challenge") else ""
        if method not in ("", "S256", "plain"):
            return self.error(400, "invalid_request", "unknown code_challenge_method")
        code = "ac-" + secrets.token_urlsafe(18)
        with lock:
            codes[code] = {"user": q.get("login_hint") or default_user, "client_id": q["client_id"],
                           "redirect_uri": redirect, "challenge": q.get("code_challenge", ""),
                           "method": method, "scope": q.get("scope", ""), "expires": now() + CODE_TTL}
        args = {"code": code}
        if "state" in q:
            args["state"] = q["state"]
        sep = "&" if urllib.parse.urlsplit(redirect).query else "?"
        self.reply(302, None, {"Location": redirect + sep + urllib.parse.urlencode(args)})

    # RFC 6749 sections 4.1.3 and 6, RFC 8628 section 3.4.
    def token(self, f):
        grant = f.get("grant_type", "")
        client_id = f.get("client_id", "")
        if grant == "authorization_code":
            entry = codes.pop(f.get("code", ""), None)
            if (entry is None or entry["expires"] < now() or entry["client_id"] != client_id
                    or entry["redirect_uri"] != f.get("redirect_uri", "")):
                return self.error(400, "invalid_grant", "unknown, used or expired code")
            if not pkce_ok(entry, f.get("code_verifier", "")):
                return self.error(400, "invalid_grant", "PKCE verification failed")
            return self.reply(200, issue(entry["user"], client_id, entry["scope"]))
        if grant == "refresh_token":
            refresh = f.get("refresh_token", "")
            entry = refresh_tokens.get(refresh)
            if entry is None or entry["client_id"] != client_id:
                return self.error(400, "invalid_grant", "the refresh token was revoked or is unknown")
            return self.reply(200, issue(entry["user"], client_id, entry["scope"], refresh))
        if grant == "urn:ietf:params:oauth:grant-type:device_code":
            code = f.get("device_code", "")
            entry = devices.get(code)
            if entry is None or entry["client_id"] != client_id:
                return self.error(400, "invalid_grant", "unknown device code")
            if entry["expires"] < now():
                devices.pop(code, None)
                return self.error(400, "expired_token")
            if entry["user"] is None:
                return self.error(400, "authorization_pending")
            devices.pop(code, None)
            return self.reply(200, issue(entry["user"], client_id, entry["scope"]))
        self.error(400, "unsupported_grant_type")

    # RFC 8628 section 3.1.
    def device(self, f):
        if not f.get("client_id"):
            return self.error(400, "invalid_request", "client_id is required")
        device_code = "dc-" + secrets.token_urlsafe(18)
        user_code = "-".join(secrets.token_hex(2).upper() for _ in range(2))
        devices[device_code] = {"user_code": user_code, "client_id": f["client_id"], "scope": f.get("scope", ""),
                                "user": None, "expires": now() + DEVICE_TTL}
        base = "http://%s:%d/device/verify" % self.server.server_address[:2]
        self.reply(200, {"device_code": device_code, "user_code": user_code, "verification_uri": base,
                         "verification_uri_complete": base + "?user_code=" + user_code,
                         "expires_in": DEVICE_TTL, "interval": 1})

    def verify_device(self, q):
        with lock:
            for entry in devices.values():
                if entry["user_code"] == q.get("user_code") and entry["expires"] >= now():
                    entry["user"] = q.get("login_hint") or default_user
                    return self.reply(200, {"approved": True})
        self.error(400, "invalid_request", "unknown or expired user code")

    # RFC 7662 section 2.
    def introspect(self, f):
        entry = access_tokens.get(f.get("token", ""))
        if entry is None or entry["expires"] < now():
            return self.reply(200, {"active": False})
        self.reply(200, {"active": True, "username": entry["user"], "scope": entry["scope"],
                         "exp": int(entry["expires"])})

    def revoke(self, f):
        user = f.get("user", "")
        tables = (access_tokens,) if f.get("access_only") == "1" else (access_tokens, refresh_tokens)
        for table in tables:
            for token in [t for t, e in table.items() if e["user"] == user]:
                del table[token]
        self.reply(200, {"revoked": user})


def main():
    global default_user
    if len(sys.argv) != 4:
        sys.exit("usage: oauth_server.py PORT DEFAULT_USER PIDFILE")
    port, default_user, pidfile = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    with open(pidfile, "w") as f:
        f.write("%d\n" % os.getpid())
    server.serve_forever()


if __name__ == "__main__":
    main()
