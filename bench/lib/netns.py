"""Network namespaces of the bench's own, so that two programs can each have
127.0.0.1:5000 to themselves in one run.

A namespace belongs to the thread that enters it: inside `with namespace:`,
the sockets the bench opens and the processes it starts are the namespace's,
and stay so after the block ends. Only the bench's main thread enters them.
"""

import ctypes
import os
import subprocess

CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)


def _own():
    return os.open("/proc/thread-self/ns/net", os.O_RDONLY | os.O_CLOEXEC)


def _check(result, what):
    if result != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"{what}: {os.strerror(error)}")


def _enter(fd):
    _check(_libc.setns(fd, CLONE_NEWNET), "setns")


class Namespace:
    """A network namespace with only its loopback device, up. Needs root
    (CAP_SYS_ADMIN); raises OSError elsewhere."""

    def __init__(self):
        back = _own()
        try:
            _check(_libc.unshare(CLONE_NEWNET), "unshare(CLONE_NEWNET)")
            try:
                self._fd = _own()
                subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
            finally:
                _enter(back)
        finally:
            os.close(back)
        self._back = []

    def __enter__(self):
        self._back.append(_own())
        _enter(self._fd)
        return self

    def __exit__(self, *exc):
        back = self._back.pop()
        try:
            _enter(back)
        finally:
            os.close(back)

    def close(self):
        os.close(self._fd)


class Shared:
    """The bench's own network namespace: entering it changes nothing."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        pass

    def close(self):
        pass
