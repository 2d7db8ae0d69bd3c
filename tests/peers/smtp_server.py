#!/usr/bin/python3
"""A real SMTP server on loopback for the mail tests (aiosmtpd).

Prints "PORT <n>" once it listens. Every accepted message N is kept in --out as N.eml (as received),
N.summary (envelope, headers decoded by Python's email package, the MIME parts in order), N.plain,
N.html, N.att<i> (the decoded attachments) and N.att<i>.text (a text attachment decoded with its charset,
as UTF-8). events.log records logins and closed connections.
"""
import argparse
import asyncio
import email
import email.policy
import logging
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult

sys.dont_write_bytecode = True  # nothing written beside the sources
from peer_common import exit_with_parent  # noqa: E402


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--refuse-starttls", action="store_true", help="offer STARTTLS, answer it with 454")
    p.add_argument("--implicit-tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--auth", metavar="USER:PASSWORD", help="offer AUTH and accept these credentials")
    p.add_argument("--exclude-mechanism", action="append", default=[])
    p.add_argument("--reject-rcpt", action="append", default=[])
    p.add_argument("--reject-text", help="what follows 550 when a recipient is rejected")
    p.add_argument("--close-at", choices=["RCPT", "DATA"])
    p.add_argument("--delay-data", type=float, default=0, help="seconds before answering DATA (a slow server)")
    p.add_argument("--silent-at", choices=["greeting", "EHLO", "MAIL", "DATA", "end"],
                   help="a plain server that goes silent there: before its greeting, after the command, or "
                        "after the message's final dot")
    return p.parse_args()


ARGS = parse_args()


def event(line):
    with open(os.path.join(ARGS.out, "events.log"), "a", encoding="utf-8") as f:
        f.write(line + "\n")


def authenticator(server, session, envelope, mechanism, auth_data):
    user, _, password = ARGS.auth.partition(":")
    ok = auth_data.login.decode() == user and auth_data.password.decode() == password
    event(f"AUTH {mechanism} {auth_data.login.decode()} {'ok' if ok else 'refused'}")
    if not ok:
        return AuthResult(success=False, handled=False)
    return AuthResult(success=True, auth_data=(mechanism, auth_data.login.decode()))


def summarise(n, server, session, envelope):
    base = os.path.join(ARGS.out, str(n))
    raw = envelope.original_content if envelope.original_content is not None else envelope.content
    with open(base + ".eml", "wb") as f:
        f.write(raw)
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    tls = session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None
    lines = [
        f"mail_from: {envelope.mail_from}",
        *[f"rcpt: {r}" for r in envelope.rcpt_tos],
        f"auth: {' '.join(session.auth_data) if session.authenticated else 'none'}",
        f"tls: {'yes' if tls else 'no'}",
    ]
    for name in ("Subject", "From", "Reply-To", "To", "X-Mailer", "MIME-Version"):
        lines.append(f"{name.lower()}: {msg.get(name, '')}")
    lines.append(f"date-parses: {'yes' if msg['Date'] is not None and msg['Date'].datetime else 'no'}")
    lines.append(f"message-id: {'yes' if msg['Message-ID'] else 'no'}")
    for part in msg.walk():
        filename = part.get_filename() or "-"
        charset = part.get_content_charset() or "-"
        lines.append(f"part: {part.get_content_type()} {charset} {part.get_content_disposition() or '-'} {filename}")
    defects = sum(len(p.defects) for p in msg.walk())
    lines.append(f"defects: {defects}")
    with open(base + ".summary", "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    body = msg.get_body(preferencelist=("plain",))
    if body is not None:
        with open(base + ".plain", "wb") as f:
            f.write(body.get_content().encode("utf-8"))
    body = msg.get_body(preferencelist=("html",))
    if body is not None:
        with open(base + ".html", "wb") as f:
            f.write(body.get_content().encode("utf-8"))
    for i, att in enumerate(msg.iter_attachments(), 1):
        with open(f"{base}.att{i}", "wb") as f:
            f.write(att.get_payload(decode=True))
        # A text attachment as a mail reader shows it: decoded with the charset it names (US-ASCII
        # when it names none), what cannot be decoded replaced.
        if att.get_content_maintype() == "text":
            charset = att.get_content_charset() or "us-ascii"
            text = att.get_payload(decode=True).decode(charset, errors="replace")
            with open(f"{base}.att{i}.text", "w", encoding="utf-8", newline="") as f:
                f.write(text)


class Handler:
    count = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if not ARGS.auth:
            responses = [r for r in responses if not r.startswith("250-AUTH")]
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if ARGS.close_at == "RCPT":
            event("closed at RCPT")
            server.transport.close()
            return "250 OK"
        if address in ARGS.reject_rcpt:
            if ARGS.reject_text:
                return "550 " + ARGS.reject_text
            return f"550 5.1.1 <{address}>: Recipient address rejected: User unknown"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if ARGS.close_at == "DATA":
            event("closed at DATA")
            server.transport.close()
            return "250 OK"
        if ARGS.delay_data:
            await asyncio.sleep(ARGS.delay_data)
        Handler.count += 1
        summarise(Handler.count, server, session, envelope)
        return "250 Message accepted for delivery"


class RefusingStartTls(SMTP):
    async def smtp_STARTTLS(self, arg):
        event("STARTTLS refused")
        await self.push("454 4.7.0 TLS not available due to temporary reason")


def tls_context(cert, key):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


async def silent_dialogue(reader, writer):
    """Speaks SMTP until --silent-at, then says nothing more and keeps the connection open."""
    async def hang(where):
        event(f"silent at {where}")
        await asyncio.sleep(3600)

    if ARGS.silent_at == "greeting":
        await hang("greeting")
    writer.write(b"220 valmorka-test-smtp ESMTP\r\n")
    while True:
        line = await reader.readline()
        if not line:
            return
        word = line.split(b" ")[0].strip().upper().decode("ascii", "replace")
        if word in ("EHLO", "HELO", "MAIL", "DATA") and ARGS.silent_at == word.replace("HELO", "EHLO"):
            await hang(word)
        if word == "EHLO":
            writer.write(b"250-valmorka-test-smtp\r\n250 8BITMIME\r\n")
        elif word == "DATA":
            writer.write(b"354 End data with <CR><LF>.<CR><LF>\r\n")
            while (await reader.readline()) not in (b".\r\n", b""):
                pass
            if ARGS.silent_at == "end":
                await hang("end")
            writer.write(b"250 OK\r\n")
        elif word == "QUIT":
            writer.write(b"221 Bye\r\n")
            return
        else:
            writer.write(b"250 OK\r\n")


async def main():
    loop = asyncio.get_running_loop()
    if ARGS.silent_at:
        server = await asyncio.start_server(silent_dialogue, "127.0.0.1", ARGS.port)
        print(f"PORT {server.sockets[0].getsockname()[1]}", flush=True)
        async with server:
            await server.serve_forever()
        return
    handler = Handler()
    kwargs = dict(
        hostname="valmorka-test-smtp",
        data_size_limit=64 * 1024 * 1024,
        auth_require_tls=False,
        timeout=30,
    )
    if ARGS.starttls:
        kwargs["tls_context"] = tls_context(*ARGS.starttls)
    if ARGS.auth:
        kwargs["authenticator"] = authenticator
        kwargs["auth_exclude_mechanism"] = ARGS.exclude_mechanism
    kind = RefusingStartTls if ARGS.refuse_starttls else SMTP
    server = await loop.create_server(
        lambda: kind(handler, loop=loop, **kwargs),
        "127.0.0.1",
        ARGS.port,
        ssl=tls_context(*ARGS.implicit_tls) if ARGS.implicit_tls else None,
    )
    print(f"PORT {server.sockets[0].getsockname()[1]}", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    exit_with_parent()
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    os.makedirs(ARGS.out, exist_ok=True)
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
