"""What the loopback peers share: ending with the test that started them, and an HTTP server whose
TLS handshakes run on each connection's own thread."""
import http.server
import os
import socket
import ssl
import threading
import time


def exit_with_parent():
    """A test that crashes must not leave its peer behind (holding the test's output open)."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


class Server(http.server.ThreadingHTTPServer):
    """With `tls` set (an ssl.SSLContext) it speaks HTTPS."""
    daemon_threads = True
    tls = None

    def finish_request(self, request, client_address):
        # Headers and body leave in separate writes; without this the client's delayed ACK holds
        # the body back for 40 ms.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # The handshake runs on the connection's own thread, so one silent client stalls nobody else.
        if self.tls:
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)
