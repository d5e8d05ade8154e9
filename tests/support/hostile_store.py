#!/usr/bin/env python3
"""A store that misbehaves, for the download and batch tests; listens on 127.0.0.1 only.

Prints "PORT <n>" on stdout once it listens (or "NO TLS" and exits 3 when --tls is asked for and
no openssl program is there), then serves until SIGTERM or stdin closes.

Paths are files under --root (404 when absent), unless a --route gives the path a behaviour:

  page              the file under --root, as usual
  size:N            a page of exactly N bytes
  gzip-bomb         a gzip body that inflates to 1 GB of zeros (about 1 MB sent)
  deflate-bomb      the same as a deflate (zlib) body
  endless           200 and a body without end, sent as fast as it is taken
  stall             200, the headers, then nothing at all
  trickle           200, Content-Length 1 MB, then one byte every half second
  trickle-once      trickle for the first request, the file under --root after that
  status:N[:S]      status N with a short body, and "Retry-After: S" when S is given
  reset             the connection is reset once the request is read
  cut               Content-Length 100000, 100 bytes sent, then the connection is closed
  redirect:URL      302 to URL (the rest of the route, colons and all; {port} is this store's)
  guarded           401 with a Basic challenge to a request without Authorization; else the
                    file under --root, or a short page when there is none

GET /_requests<path> answers the number of requests <path> has had so far; GET /_auth<path> the
Authorization header of each of them, one line each ("-" for a request without one).
With --tls the server speaks HTTPS with a self-signed certificate made at start by openssl in a
temporary folder of its own, removed again.
"""
import argparse
import http.server
import os
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

MB = 1024 * 1024


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def head(self, status, length=None, extra=()):
        self.send_response(status)
        self.send_header('Content-Type', 'text/html; charset=UTF-8')
        if length is not None:
            self.send_header('Content-Length', str(length))
        self.send_header('Connection', 'close')
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.close_connection = True

    def do_GET(self):
        path = self.path.split('?', 1)[0]
        if path.startswith('/_requests/'):
            body = str(self.server.count(path[len('/_requests'):], False)).encode()
            self.head(200, len(body))
            self.wfile.write(body)
            return
        if path.startswith('/_auth/'):
            body = '\n'.join(self.server.authorizations.get(path[len('/_auth'):], [])).encode()
            self.head(200, len(body))
            self.wfile.write(body)
            return
        self.server.count(path, True, self.headers.get('Authorization', '-'))
        kind = self.server.routes.get(path, 'page')
        name, _, arg = kind.partition(':')
        try:
            getattr(self, 'serve_' + name.replace('-', '_'))(path, arg)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass

    def serve_page(self, path, _):
        file = os.path.join(self.server.root, path.lstrip('/')) if self.server.root else ''
        if not file or not os.path.isfile(file):
            self.head(404, 9)
            self.wfile.write(b'not found')
            return
        with open(file, 'rb') as f:
            body = f.read()
        self.head(200, len(body))
        self.wfile.write(body)

    def serve_size(self, _, arg):
        size = int(arg)
        self.head(200, size)
        chunk = b'<p>page</p>\n' * 8192
        while size > 0:
            part = chunk[:size]
            self.wfile.write(part)
            size -= len(part)

    def bomb(self, encoding, compressor):
        self.head(200, None, [('Content-Encoding', encoding)])
        zeros = bytes(MB)
        for _ in range(1024):
            self.wfile.write(compressor.compress(zeros))
        self.wfile.write(compressor.flush())

    def serve_gzip_bomb(self, *_):
        self.bomb('gzip', zlib.compressobj(9, zlib.DEFLATED, 31))

    def serve_deflate_bomb(self, *_):
        self.bomb('deflate', zlib.compressobj(9, zlib.DEFLATED, 15))

    def serve_endless(self, *_):
        self.head(200)
        chunk = b'<p>endless</p>\n' * 4096
        while True:
            self.wfile.write(chunk)

    def serve_stall(self, *_):
        self.head(200, MB)
        self.wfile.flush()
        self.server.stopping.wait(600)

    def serve_trickle(self, *_):
        self.head(200, MB)
        for _ in range(MB):
            self.wfile.write(b'.')
            self.wfile.flush()
            if self.server.stopping.wait(0.5):
                return

    def serve_trickle_once(self, path, _):
        if self.server.count(path, False) == 1:
            self.serve_trickle()
        else:
            self.serve_page(path, '')

    def serve_status(self, _, arg):
        code, _, retry_after = arg.partition(':')
        extra = [('Retry-After', retry_after)] if retry_after else []
        body = b'status ' + code.encode()
        self.head(int(code), len(body), extra)
        self.wfile.write(body)

    def serve_redirect(self, _, target):
        self.head(302, 0, [('Location', target.replace('{port}', str(self.server.server_address[1])))])

    def serve_guarded(self, path, _):
        if self.headers.get('Authorization') is None:
            self.head(401, 0, [('WWW-Authenticate', 'Basic realm="store"')])
            return
        file = os.path.join(self.server.root, path.lstrip('/')) if self.server.root else ''
        if file and os.path.isfile(file):
            self.serve_page(path, '')
            return
        body = b'<p>guarded</p>\n'
        self.head(200, len(body))
        self.wfile.write(body)

    def serve_reset(self, *_):
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
        self.connection.close()
        self.close_connection = True

    def serve_cut(self, *_):
        self.head(200, 100000)
        self.wfile.write(b'x' * 100)
        self.wfile.flush()
        self.connection.shutdown(socket.SHUT_RDWR)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, root, routes):
        super().__init__(('127.0.0.1', 0), Handler)
        self.root = root
        self.routes = routes
        self.counts = {}
        self.authorizations = {}
        self.lock = threading.Lock()
        self.stopping = threading.Event()

    def handle_error(self, request, client_address):
        pass  # a client that went away, a handshake it refused: nothing to report

    def count(self, path, add, authorization='-'):
        with self.lock:
            if add:
                self.counts[path] = self.counts.get(path, 0) + 1
                self.authorizations.setdefault(path, []).append(authorization)
            return self.counts.get(path, 0)


def self_signed(folder):
    key, cert = os.path.join(folder, 'key.pem'), os.path.join(folder, 'cert.pem')
    subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
                    '-subj', '/CN=127.0.0.1', '-keyout', key, '-out', cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', default='')
    parser.add_argument('--route', action='append', default=[], help='PATH=KIND')
    parser.add_argument('--tls', action='store_true')
    args = parser.parse_args()
    routes = dict(r.split('=', 1) for r in args.route)
    server = Server(args.root, routes)
    if args.tls:
        if shutil.which('openssl') is None:
            print('NO TLS', flush=True)
            return 3
        with tempfile.TemporaryDirectory(prefix='tarvo-tls-') as folder:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*self_signed(folder))
        # A handshake that fails (the client does not trust the certificate) must not stop the
        # server: it is done per connection, on the connection's own thread.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)

    def stop(*_):
        server.stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    threading.Thread(target=lambda: (sys.stdin.read(), stop()), daemon=True).start()
    print('PORT', server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.1)
    server.server_close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
