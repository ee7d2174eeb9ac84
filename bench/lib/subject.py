"""A Velmora program under measurement, with everything it runs among.

Each subject has a network namespace (so that two programs can both listen on
127.0.0.1:5000 in one run), the build's fake user directory started inside
it, a world of its own (HOME, APPDATA, TMPDIR, output folder), its log, and a
client signed in to it.
"""

import os
import time

from http_client import Client
from program import PORT, FakeDirectory, Program, World, wait_for_port


class Subject:
    def __init__(self, name, executable, directory_binary, cache, namespace):
        self.name = name
        self.executable = executable
        self.namespace = namespace
        with namespace:
            self.directory = FakeDirectory(directory_binary)
        suffix = "" if name == "velmora" else "-" + name
        self.world = World(os.path.join(cache, "mundo" + suffix), self.directory)
        self.log_path = os.path.join(cache, name + ".log")
        open(self.log_path, "w").close()
        self.program = None
        self.client = None

    def start(self):
        """Starts the program; seconds from the start of the process until its
        port accepted a connection."""
        with self.namespace:
            start = time.perf_counter()
            self.program = Program(self.executable, self.world, self.log_path)
            wait_for_port(PORT, 30, self.program.process)
            return time.perf_counter() - start

    def stop(self):
        if self.program is not None:
            self.program.close()
            self.program = None

    def sign_in(self):
        """Signs in as the fake directory's demo user and sets the output
        folder, as the page does. A sign-in lasts 30 minutes, so each workload
        signs in again."""
        client = Client(port=PORT, namespace=self.namespace)
        answer = client.post_form("/login", {"email": self.directory.email, "senha": self.directory.senha})
        if answer.status != 302 or answer.headers.get("location") != "/":
            raise RuntimeError(f"{self.name}: login falhou: {answer.status} {answer.body[:300]!r}")
        answer = client.post_form("/config/salvar", {"pasta": self.world.output})
        if answer.status != 200 or "Pasta definida: ".encode() not in answer.body:
            raise RuntimeError(f"{self.name}: pasta de saída não definida: {answer.status}")
        self.client = client

    def close(self):
        try:
            self.stop()
        finally:
            self.directory.close()
            self.namespace.close()
