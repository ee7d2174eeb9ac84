"""Interleaved timing of a workload's contenders, and what a workload reports.

Contenders take turns on the same inputs (A B C A B C ...): one warm-up round
that is checked but not counted, then the counted rounds. Each output is
checked before the next run starts, and the median of the counted runs is
what the report shows.
"""

import os
import statistics
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from typing import Callable, Optional


@dataclass
class Sample:
    seconds: float
    peak_bytes: Optional[int] = None  # peak resident size, where measured
    output_bytes: Optional[int] = None
    cpu_seconds: Optional[float] = None  # user + system time of all its threads and children


@dataclass
class Contender:
    name: str
    # Runs once, leaving its output at `output`; returns the sample.
    run: Callable[[str], Sample]
    # Raises verify.WrongOutput when the output at the path is wrong.
    check: Callable[[str], None]
    # Outside the timing, before each run (clearing a work folder).
    prepare: Callable[[], None] = lambda: None
    output: str = ""


def run_command(argv, cwd=None, env=None):
    """Runs `argv` to its end; wall-clock seconds, the peak resident size and
    the CPU time of the command (GNU time's, since a child forked from this
    process would count this process's memory as its own). Raises with the
    command's error output when it fails."""
    with tempfile.NamedTemporaryFile() as peak, tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        done = subprocess.run(
            ["/usr/bin/time", "-f", "%M %U %S", "-o", peak.name, *argv],
            cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors,
        )
        seconds = time.perf_counter() - start
        if done.returncode != 0:
            errors.seek(0)
            tail = errors.read().decode(errors="replace").strip()[-600:]
            raise RuntimeError(f"{os.path.basename(argv[0])} falhou ({done.returncode}): {tail}")
        kib, user, system = peak.read().decode().strip().splitlines()[-1].split()
    return Sample(seconds, int(kib) * 1024, cpu_seconds=float(user) + float(system))


def interleave(contenders, runs, log):
    """Per contender, the counted samples of `runs` rounds after one warm-up."""
    samples = {c.name: [] for c in contenders}
    for round_number in range(runs + 1):
        for contender in contenders:
            contender.prepare()
            if os.path.exists(contender.output):
                os.remove(contender.output)
            sample = contender.run(contender.output)
            contender.check(contender.output)
            sample.output_bytes = os.path.getsize(contender.output)
            if round_number > 0:
                samples[contender.name].append(sample)
            label = "aquecimento" if round_number == 0 else f"rodada {round_number}"
            log(f"  {label}: {contender.name} {sample.seconds:.3f} s")
    return samples


@dataclass
class Target:
    text: str  # "≤ 1.0 × o par mais rápido (qpdf)"
    met: Optional[bool]  # None: not applicable on this machine


@dataclass
class Outcome:
    key: str
    title: str
    # Per contender, in the order shown: the median, and its unit. The
    # programs measured ("velmora", then the baseline when there is one) come
    # first, then the peers.
    values: dict
    unit: str = "s"
    higher_is_better: bool = False
    programs: tuple = ("velmora",)
    reference: str = ""  # the peer the first target compares with
    sizes: dict = field(default_factory=dict)  # contender -> bytes of the output
    peaks: dict = field(default_factory=dict)  # contender -> peak resident bytes
    cpu: dict = field(default_factory=dict)  # contender -> CPU seconds
    targets: list = field(default_factory=list)
    notes: list = field(default_factory=list)

    def ratio(self, peer, program="velmora"):
        """The program's figure over the peer's."""
        return self.values[program] / self.values[peer]

    @property
    def peers(self):
        return [name for name in self.values if name not in self.programs]


def medians(samples):
    return {name: statistics.median(s.seconds for s in runs) for name, runs in samples.items()}


def median_of(samples, attribute):
    out = {}
    for name, runs in samples.items():
        values = [getattr(s, attribute) for s in runs if getattr(s, attribute) is not None]
        if values:
            out[name] = statistics.median(values)
    return out


@dataclass
class Run:
    """One run of the bench under one CPU affinity."""

    when: object  # datetime, at the end of the run
    cpus: list  # the cores the run was held to
    machine_cores: int
    load: tuple  # load averages at the end
    programs: dict  # program name -> its executable
    outcomes: list
    profiled: bool = False  # velmora ran under perf record, its times disturbed
