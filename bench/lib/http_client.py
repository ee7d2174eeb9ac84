"""A lean HTTP/1.1 client for timing the program end to end.

Uploads go straight from their files to the socket (sendfile), and the answer
is read into one preallocated buffer in large chunks, so that the client adds
next to nothing to what is measured. One connection per request, opened in
the network namespace the client is given (the bench's own by default).
"""

import os
import socket
import time
import urllib.parse
import uuid
from dataclasses import dataclass, field

from netns import Shared

CHUNK = 8 << 20


@dataclass
class Answer:
    status: int
    headers: dict  # lower-case names; the last value of a repeated header
    body: bytes
    seconds: float = 0.0  # from the first byte sent to the last byte received
    cookies: list = field(default_factory=list)


class FilePart:
    """A file field of a multipart form, sent from `path` under `filename`."""

    def __init__(self, name, path, filename=None, content_type="application/octet-stream"):
        self.name = name
        self.path = path
        self.filename = filename if filename is not None else os.path.basename(path)
        self.content_type = content_type


def multipart(fields):
    """The pieces of a multipart body (bytes, or FilePart sent from disk), its
    total length and its content type. `fields` holds (name, text) pairs and
    FileParts, in order."""
    boundary = "----velmorabench" + uuid.uuid4().hex
    pieces = []
    for item in fields:
        if isinstance(item, FilePart):
            pieces.append(
                (
                    f"--{boundary}\r\nContent-Disposition: form-data; name=\"{item.name}\"; "
                    f"filename=\"{item.filename}\"\r\nContent-Type: {item.content_type}\r\n\r\n"
                ).encode()
            )
            pieces.append(item)
            pieces.append(b"\r\n")
        else:
            name, value = item
            pieces.append(
                f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"\r\n\r\n".encode()
                + value.encode()
                + b"\r\n"
            )
    pieces.append(f"--{boundary}--\r\n".encode())
    length = sum(os.path.getsize(p.path) if isinstance(p, FilePart) else len(p) for p in pieces)
    return pieces, length, "multipart/form-data; boundary=" + boundary


class Client:
    def __init__(self, host="127.0.0.1", port=5000, namespace=None):
        self.host = host
        self.port = port
        self.namespace = namespace or Shared()
        self.cookie = ""  # the Session cookie, "name=value"
        # Answers are read into this buffer, kept from one request to the next
        # so that its pages are not faulted in again inside the timing.
        self._buffer = bytearray()

    def get(self, path):
        return self.request("GET", path)

    def post_form(self, path, fields):
        body = urllib.parse.urlencode(fields).encode()
        return self.request("POST", path, [body], len(body), "application/x-www-form-urlencoded")

    def post_multipart(self, path, fields):
        pieces, length, content_type = multipart(fields)
        return self.request("POST", path, pieces, length, content_type)

    def request(self, method, path, pieces=(), length=None, content_type=None):
        head = [f"{method} {path} HTTP/1.1", f"Host: {self.host}:{self.port}", "Connection: close"]
        if self.cookie:
            head.append("Cookie: " + self.cookie)
        if length is not None:
            head.append(f"Content-Length: {length}")
            head.append("Content-Type: " + content_type)
        head_bytes = ("\r\n".join(head) + "\r\n\r\n").encode()

        with self.namespace:
            start = time.perf_counter()
            sock = socket.create_connection((self.host, self.port))
        with sock:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            sock.sendall(head_bytes)
            for piece in pieces:
                if isinstance(piece, FilePart):
                    with open(piece.path, "rb") as f:
                        sock.sendfile(f)
                else:
                    sock.sendall(piece)
            answer = read_answer(sock, self._buffer)
            seconds = time.perf_counter() - start
        # The copy out of the reused buffer is not part of what is timed.
        answer.body = bytes(answer.body)
        answer.seconds = seconds
        for cookie in answer.cookies:
            self.cookie = cookie.split(";", 1)[0]
        return answer


def read_answer(sock, reuse):
    """The answer on `sock`; a body of known length lands in `reuse` (grown as
    needed) and is given as a view of it."""
    buffer = bytearray()
    while b"\r\n\r\n" not in buffer:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("conexão fechada antes do cabeçalho")
        buffer += chunk
    end = buffer.index(b"\r\n\r\n")
    lines = buffer[:end].decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers, cookies = {}, []
    for line in lines[1:]:
        name, _, value = line.partition(":")
        name, value = name.strip().lower(), value.strip()
        headers[name] = value
        if name == "set-cookie":
            cookies.append(value)
    rest = memoryview(buffer)[end + 4 :]
    if "content-length" in headers:
        body = read_exactly(sock, int(headers["content-length"]), rest, reuse)
    elif headers.get("transfer-encoding", "").lower() == "chunked":
        body = read_chunked(sock, bytes(rest))
    else:
        body = bytes(rest) + read_to_end(sock)
    return Answer(status, headers, body, cookies=cookies)


def read_exactly(sock, length, already, reuse):
    if len(reuse) < length:
        reuse.extend(bytes(length - len(reuse)))
    view = memoryview(reuse)[:length]
    have = min(len(already), length)
    view[:have] = already[:have]
    while have < length:
        n = sock.recv_into(view[have:], min(CHUNK, length - have))
        if n == 0:
            raise ConnectionError(f"resposta cortada em {have} de {length} bytes")
        have += n
    return view


def read_to_end(sock):
    parts = []
    while chunk := sock.recv(CHUNK):
        parts.append(chunk)
    return b"".join(parts)


def read_chunked(sock, data):
    data = bytearray(data) + read_to_end(sock)
    body, at = bytearray(), 0
    while True:
        line_end = data.index(b"\r\n", at)
        size = int(data[at:line_end].split(b";")[0], 16)
        if size == 0:
            return bytes(body)
        body += data[line_end + 2 : line_end + 2 + size]
        at = line_end + 4 + size
