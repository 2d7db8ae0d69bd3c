#!/usr/bin/python3
"""A virtual ESC/POS receipt printer for the printing tests.

Listens on a loopback TCP port (prints "PORT <n>" once it listens) and, with --fifo PATH, reads a FIFO
too; with --pty it also serves a pseudo terminal, a character device that answers like a USB printer
(its path is written to OUT/device before "PORT" is printed). With --decode FILE it only decodes the
bytes of FILE (jobs split where the printer is initialised) and exits.

Every job (a TCP connection; on the FIFO and the terminal, the bytes from one ESC @ to the next) is
decoded into what the printer would do: N.bin the bytes as received, N.txt the printed lines (UTF-8, as
decoded with the code page the job chose, from Python's codecs), N.events one event a line: "init",
"codepage 18 cp852", "feed 4", "cut full", "drawer 2 25 250", "status 1", "overflow LINE LENGTH" for a
line wider than --columns, "control 0xNN", "unterminated" for text after the last LF. jobs.log gets
"N done" when a job has ended.

DLE EOT n is answered at once as the mode says: ok, paper-out, cover-open, offline, error, near-end,
paper-out-after:N (ok until N bytes of the job have come), silent (never answers), web-server (what a
web server on the printer's address would say). On TCP the mode can
also be stall (accepts and reads nothing), stall-after:N (reads N bytes, then nothing, no answers) and
drop-after:N (closes the connection after N bytes). The mode is read from OUT/mode, when that file
exists, at each connection and status request, so a test can change it.
"""
import argparse
import os
import select
import socket
import sys
import threading
import time
import tty

sys.dont_write_bytecode = True  # nothing written beside the sources
from peer_common import exit_with_parent  # noqa: E402

TABLES = {0: "cp437", 2: "cp850", 16: "cp1252", 17: "cp866", 18: "cp852", 19: "cp858", 45: "cp1250"}

# Answers to DLE EOT 1, 2, 3, 4 (bits 1 and 4 always set).
STATUS = {
    "ok": {1: 0x12, 2: 0x12, 3: 0x12, 4: 0x12},
    "paper-out": {1: 0x1A, 2: 0x32, 3: 0x12, 4: 0x72},
    "cover-open": {1: 0x1A, 2: 0x16, 3: 0x12, 4: 0x12},
    "offline": {1: 0x1A, 2: 0x12, 3: 0x12, 4: 0x12},
    "error": {1: 0x1A, 2: 0x52, 3: 0x1A, 4: 0x12},
    "near-end": {1: 0x12, 2: 0x12, 3: 0x12, 4: 0x1E},
}


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--mode", default="ok")
    p.add_argument("--columns", type=int, default=48)
    p.add_argument("--fifo")
    p.add_argument("--pty", action="store_true")
    p.add_argument("--decode")
    return p.parse_args()


ARGS = parse_args()
LOCK = threading.Lock()
COUNTER = [0]


def mode():
    try:
        with open(os.path.join(ARGS.out, "mode"), encoding="utf-8") as f:
            text = f.read().strip()
            if text:
                return text
    except OSError:
        pass
    return ARGS.mode


def number(m, prefix):
    return int(m[len(prefix):]) if m.startswith(prefix) else None


def write_file(name, data):
    path = os.path.join(ARGS.out, name)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


class Job:
    """One job: the bytes received and what they decode to."""

    def __init__(self, counted=True):
        self.counted = counted
        self.n = 0
        if counted:
            with LOCK:
                COUNTER[0] += 1
                self.n = COUNTER[0]
        self.raw = bytearray()
        self.pending = bytearray()  # a command not complete yet
        self.table = "cp437"
        self.lines = []
        self.line = bytearray()
        self.events = []

    def status_reply(self, n):
        m = mode()
        if m in ("silent", "stall"):
            return None
        if m == "web-server":
            return b"HTTP/1.1 400 Bad Request\r\nconnection: close\r\n\r\n"
        after = number(m, "paper-out-after:")
        if after is not None:
            m = "paper-out" if len(self.raw) >= after else "ok"
        return bytes([STATUS.get(m, STATUS["ok"]).get(n, 0x12)])

    def feed(self, data):
        """Takes bytes as they come; returns the answers to send back at once."""
        self.raw += data
        self.pending += data
        replies = []
        buf = self.pending
        i = 0
        while i < len(buf):
            b = buf[i]
            need = 1
            if b == 0x0A:
                self.end_line()
            elif b == 0x0D:
                pass
            elif b == 0x1B:
                if i + 1 >= len(buf):
                    break
                c = buf[i + 1]
                need = {ord("t"): 3, ord("d"): 3, ord("p"): 5, ord("@"): 2}.get(c, 2)
                if i + need > len(buf):
                    break
                if c == ord("@"):
                    self.events.append("init")
                    self.table = "cp437"
                elif c == ord("t"):
                    n = buf[i + 2]
                    self.table = TABLES.get(n, "cp437")
                    self.events.append(f"codepage {n} {TABLES.get(n, 'unknown')}")
                elif c == ord("d"):
                    self.events.append(f"feed {buf[i + 2]}")
                elif c == ord("p"):
                    pin = 5 if buf[i + 2] & 1 else 2
                    self.events.append(f"drawer {pin} {buf[i + 3]} {buf[i + 4]}")
                else:
                    self.events.append(f"unknown ESC 0x{c:02x}")
            elif b == 0x1D:
                if i + 2 >= len(buf):
                    break
                c, m = buf[i + 1], buf[i + 2]
                need = 3
                if c == ord("V"):
                    if m in (65, 66):
                        if i + 3 >= len(buf):
                            break
                        need = 4
                    self.events.append("cut " + ("partial" if m in (1, 49, 66) else "full"))
                else:
                    self.events.append(f"unknown GS 0x{c:02x}")
            elif b == 0x10:
                if i + 2 >= len(buf):
                    break
                need = 3
                if buf[i + 1] == 0x04:
                    n = buf[i + 2]
                    self.events.append(f"status {n}")
                    reply = self.status_reply(n)
                    if reply:
                        replies.append(reply)
                else:
                    self.events.append(f"unknown DLE 0x{buf[i + 1]:02x}")
            elif b < 0x20 or b == 0x7F:
                self.events.append(f"control 0x{b:02x}")
            else:
                self.line.append(b)
            i += need
        del buf[:i]
        return replies

    def end_line(self):
        text = bytes(self.line).decode(self.table, errors="replace")
        self.lines.append(text)
        if len(text) > ARGS.columns:
            self.events.append(f"overflow {len(self.lines)} {len(text)}")
        self.line.clear()

    def flush(self, done=False):
        if not self.counted:
            return
        events = list(self.events)
        if done and self.line:
            events.append("unterminated")
        write_file(f"{self.n}.bin", bytes(self.raw))
        write_file(f"{self.n}.txt", "".join(line + "\n" for line in self.lines).encode("utf-8"))
        write_file(f"{self.n}.events", "".join(e + "\n" for e in events).encode("utf-8"))
        if done:
            with LOCK, open(os.path.join(ARGS.out, "jobs.log"), "a", encoding="utf-8") as f:
                f.write(f"{self.n} done\n")


def serve_connection(conn):
    with conn:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        job = Job()
        m = mode()
        limit = 0 if m == "stall" else number(m, "stall-after:")
        drop = number(m, "drop-after:")
        while True:
            cap = limit if limit is not None else drop
            want = 4096 if cap is None else min(4096, cap - len(job.raw))
            if want <= 0:
                break
            try:
                data = conn.recv(want)
            except OSError:
                break
            if not data:
                break
            # Answered at once, as a printer does; the job is recorded when it ends.
            for reply in job.feed(data):
                try:
                    conn.sendall(reply)
                except OSError:
                    pass
        job.flush(done=True)
        if limit is not None:
            # Stalled: nothing more is read or answered; the connection stays open until the end.
            while True:
                time.sleep(60)


def serve_stream(read_fd, write_fd):
    """A FIFO or terminal: one endless stream. A job starts at every ESC @ and ends when the next starts
    or nothing comes for a while; status requests between jobs are answered and not kept."""
    job = None
    loose = Job(counted=False)
    last = time.monotonic()

    def answer(replies):
        for reply in replies:
            if write_fd is not None:
                os.write(write_fd, reply)

    while True:
        ready, _, _ = select.select([read_fd], [], [], 0.1)
        if not ready:
            if job and time.monotonic() - last > 0.3:
                job.flush(done=True)
                job = None
            continue
        try:
            data = os.read(read_fd, 4096)
        except OSError:
            data = b""
        if not data:
            time.sleep(0.05)
            continue
        last = time.monotonic()
        pos = 0
        while pos < len(data):
            at = data.find(b"\x1b@", pos)
            if at == pos:
                if job:
                    job.flush(done=True)
                job = Job()
                at = data.find(b"\x1b@", pos + 2)
            end = len(data) if at < 0 else at
            answer((job or loose).feed(data[pos:end]))
            pos = end


def decode_file(path):
    data = open(path, "rb").read()
    starts = [i for i in range(len(data)) if data.startswith(b"\x1b@", i)] or [0]
    if starts[0] != 0:
        starts.insert(0, 0)
    for k, s in enumerate(starts):
        e = starts[k + 1] if k + 1 < len(starts) else len(data)
        job = Job()
        job.feed(data[s:e])
        job.flush(done=True)


def main():
    os.makedirs(ARGS.out, exist_ok=True)
    if ARGS.decode:
        decode_file(ARGS.decode)
        return
    exit_with_parent()
    if ARGS.fifo:
        if not os.path.exists(ARGS.fifo):
            os.mkfifo(ARGS.fifo)
        # Holding a write end too: the FIFO always has a reader for the program and never ends here.
        read_fd = os.open(ARGS.fifo, os.O_RDONLY | os.O_NONBLOCK)
        os.open(ARGS.fifo, os.O_WRONLY)
        threading.Thread(target=serve_stream, args=(read_fd, None), daemon=True).start()
    if ARGS.pty:
        # The end the program opens stays open here too, so the terminal lives between jobs.
        master, slave = os.openpty()
        tty.setraw(slave)
        with open(os.path.join(ARGS.out, "device"), "w", encoding="utf-8") as f:
            f.write(os.ttyname(slave))
        threading.Thread(target=serve_stream, args=(master, master), daemon=True).start()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", ARGS.port))
    server.listen(16)
    print(f"PORT {server.getsockname()[1]}", flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve_connection, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
