"""A profile of the program while a workload runs, with Linux's perf.

`perf record` follows every thread of the process, with call chains unwound
from DWARF (Debian's libraries have no frame pointers), sampling on the CPU
clock (a virtual machine may count no instructions). The program only works
during its own turns, so the peers' turns add nothing to the profile. perf
itself runs on all the cores the bench may use, so that writing the samples
takes little from the cores the program is held to.
"""

import os
import signal
import subprocess


class PerfRecord:
    def __init__(self, pid, path, cpus, frequency=999):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.path = path
        self._errors = open(path + ".log", "w")
        self.process = subprocess.Popen(
            ["perf", "record", "-q", "-F", str(frequency), "--call-graph", "dwarf,8192",
             "-p", str(pid), "-o", path],
            stdin=subprocess.DEVNULL, stdout=self._errors, stderr=subprocess.STDOUT,
            preexec_fn=lambda: os.sched_setaffinity(0, cpus),
        )

    def close(self):
        """Stops the recording and writes its flat profile beside it (by shared
        object and symbol, without call chains); the summary's path."""
        self.process.send_signal(signal.SIGINT)
        self.process.wait()
        self._errors.close()
        summary = self.path + ".txt"
        with open(summary, "w") as f:
            subprocess.run(
                ["perf", "report", "-i", self.path, "--stdio", "--no-children", "-g", "none",
                 "--sort", "dso,symbol", "--percent-limit", "0.3"],
                stdout=f, stderr=subprocess.DEVNULL,
            )
        return summary
