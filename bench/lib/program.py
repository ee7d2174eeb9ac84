"""The installed program, started in a private world for the benchmark.

Its own HOME, APPDATA and TMPDIR under the run folder, no DISPLAY (so it opens
the default browser, which a do-nothing stand-in on PATH plays), and the fake
user directory from the build for its sign-in.
"""

import fcntl
import os
import shutil
import signal
import socket
import subprocess
import time

PORT = 5000
# The lock every user of port 5000 here holds: the machine's, or the one a
# network namespace of its own names (tests/windows/private-network).
PORT_LOCK = os.environ.get("VELMORA_TEST_PORT_LOCK") or "/tmp/velmora-port-5000.lock"


class PortLock:
    """The lock that every user of port 5000 here holds."""

    def __enter__(self):
        self._file = open(PORT_LOCK, "a+")
        fcntl.flock(self._file, fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        self._file.close()


def port_open(port, host="127.0.0.1"):
    try:
        with socket.create_connection((host, port), timeout=0.2):
            return True
    except OSError:
        return False


def wait_for_port(port, timeout, process=None):
    """Seconds until `port` accepts a connection, polling every half millisecond.
    Raises when `process` ends first or the time runs out."""
    start = time.perf_counter()
    while time.perf_counter() - start < timeout:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.05):
                return time.perf_counter() - start
        except OSError:
            pass
        if process is not None and process.poll() is not None:
            raise RuntimeError(f"o processo terminou com {process.returncode} antes de abrir a porta")
        time.sleep(0.0005)
    raise RuntimeError(f"a porta {port} não abriu em {timeout} s")


def stop(process, grace=5.0):
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGINT)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class FakeDirectory:
    """The build's fake user directory with its demo account."""

    def __init__(self, binary):
        self.process = subprocess.Popen([binary], stdout=subprocess.PIPE, text=True)
        values = {}
        while not {"URL", "CA", "EMAIL", "SENHA"} <= values.keys():
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("o diretório falso não iniciou")
            key, _, value = line.strip().partition("=")
            values[key] = value
        self.url, self.ca = values["URL"], values["CA"]
        self.email, self.senha = values["EMAIL"], values["SENHA"]

    def close(self):
        self.process.terminate()
        self.process.wait()


class World:
    """The folders and environment the program runs in."""

    def __init__(self, root, directory):
        shutil.rmtree(root, ignore_errors=True)
        self.root = root
        self.home, self.appdata, self.tmp, self.bin, self.output = (
            os.path.join(root, name) for name in ("home", "appdata", "tmp", "bin", "saida")
        )
        for folder in (self.home, self.appdata, self.tmp, self.bin, self.output):
            os.makedirs(folder)
        opener = os.path.join(self.bin, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(opener, 0o755)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.pop("QUILLET_OUTPUT_DIR", None)
        env.update(
            PATH=self.bin + ":" + env.get("PATH", "/usr/bin:/bin"),
            HOME=self.home,
            APPDATA=self.appdata,
            TMPDIR=self.tmp,
            LANG="C.UTF-8",
            NO_AT_BRIDGE="1",
            FIREBASE_DB_URL=directory.url,
            SSL_CERT_FILE=directory.ca,
        )
        self.env = env

    @property
    def upload_folder(self):
        return os.path.join(self.tmp, "quillet_temp")

    def clear_results(self):
        """Removes the results the program left in its work folder and the
        timestamped copies, so that the disk does not fill up over the runs."""
        for folder in (self.upload_folder, self.output):
            if os.path.isdir(folder):
                for name in os.listdir(folder):
                    path = os.path.join(folder, name)
                    if os.path.isfile(path):
                        os.remove(path)


class Program:
    """One run of the installed program in `world`."""

    def __init__(self, executable, world, log_path):
        self.log = open(log_path, "ab")
        self.process = subprocess.Popen(
            [executable],
            cwd=world.root,
            env=world.env,
            stdin=subprocess.PIPE,
            stdout=self.log,
            stderr=subprocess.STDOUT,
        )

    @property
    def pid(self):
        return self.process.pid

    def reset_peak_memory(self):
        """Starts the peak resident size (VmHWM) afresh; False where the
        kernel does not allow it."""
        try:
            with open(f"/proc/{self.pid}/clear_refs", "w") as f:
                f.write("5")
            return True
        except OSError:
            return False

    def cpu_seconds(self):
        """User and system time of all the program's threads so far."""
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rpartition(")")[2].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_memory(self):
        """The peak resident size in bytes since the start or the last reset."""
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        raise RuntimeError("VmHWM ausente")

    def close(self):
        stop(self.process)
        if self.process.stdin:
            self.process.stdin.close()
        self.log.close()
