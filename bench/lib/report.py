"""How the outcomes are shown: one line per workload, Markdown tables for
docs/performance.md (one per run, and the runs of a series side by side),
and a JSON record."""

import platform


def figure(value, unit):
    if unit == "req/s":
        return f"{value:,.0f} req/s".replace(",", " ")
    if value < 1:
        return f"{value * 1000:.0f} ms" if value >= 0.01 else f"{value * 1000:.1f} ms"
    return f"{value:.2f} s"


def mib(value):
    return f"{value / 2**20:.1f}"


def cpu_list(cpus):
    """"2-5,9" for {2, 3, 4, 5, 9}."""
    cpus, ranges, start = sorted(cpus), [], 0
    for i in range(1, len(cpus) + 1):
        if i == len(cpus) or cpus[i] != cpus[i - 1] + 1:
            first, last = cpus[start], cpus[i - 1]
            ranges.append(str(first) if first == last else f"{first}-{last}")
            start = i
    return ",".join(ranges)


def verdict(target):
    mark = {True: "✅", False: "❌", None: "—"}[target.met]
    return f"{mark} {target.text}"


def ratios(outcome, peer):
    """"0.78 ×", or "0.78 ×; base 0.80 ×" with a baseline."""
    first, *others = outcome.programs
    texts = [f"{outcome.ratio(peer, first):.2f} ×"]
    texts += [f"{p} {outcome.ratio(peer, p):.2f} ×" for p in others]
    return "; ".join(texts)


def program_cell(outcome, program):
    text = figure(outcome.values[program], outcome.unit)
    if program != outcome.programs[0]:
        text += f" (velmora ÷ {program} {outcome.ratio(program):.2f} ×)"
    return text


def line(outcome):
    parts = [f"{outcome.key}: {outcome.title}"]
    parts += [f"{p} {program_cell(outcome, p)}" for p in outcome.programs]
    parts += [f"{p} {figure(outcome.values[p], outcome.unit)} ({ratios(outcome, p)})" for p in outcome.peers]
    if outcome.sizes:
        parts.append("tamanhos MiB: " + ", ".join(f"{n} {mib(v)}" for n, v in outcome.sizes.items()))
    if outcome.peaks:
        parts.append("pico RSS MiB: " + ", ".join(f"{n} {mib(v)}" for n, v in outcome.peaks.items()))
    if outcome.cpu:
        parts.append("CPU s: " + ", ".join(f"{n} {v:.2f}" for n, v in outcome.cpu.items()))
    parts.extend(verdict(t) for t in outcome.targets)
    parts.extend(outcome.notes)
    return " | ".join(parts)


def header(run):
    cpus, total, load = run.cpus, run.machine_cores, run.load
    text = (
        f"Velmora bench {run.when:%Y-%m-%d %H:%M %z}, núcleos {cpu_list(cpus)} ({len(cpus)} de {total}), "
        f"{platform.machine()}, carga {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}"
    )
    for name, path in run.programs.items():
        text += f", {name} = {path}"
    if run.profiled:
        text += ", velmora sob perf record"
    return text + " (medianas; razão = programa ÷ par)"


def markdown(outcomes):
    programs = outcomes[0].programs if outcomes else ("velmora",)
    columns = ["carga", *programs, "pares (razão " + "; ".join(f"{p} ÷ par" for p in programs) + ")", "metas"]
    rows = ["| " + " | ".join(columns) + " |", "|" + "---|" * len(columns)]
    for o in outcomes:
        peers = "; ".join(f"{p} {figure(o.values[p], o.unit)} ({ratios(o, p)})" for p in o.peers)
        cells = [o.title, *(program_cell(o, p) for p in o.programs), peers, "; ".join(verdict(t) for t in o.targets)]
        rows.append("| " + " | ".join(cells) + " |")
    return "\n".join(rows)


def series(runs):
    """The runs of a series side by side: per workload and run, Velmora's
    figure, its ratio to the peer of its first target (and the other
    programs' ratios) and the verdicts."""
    columns = ["carga"] + [f"{len(r.cpus)} núcleos ({cpu_list(r.cpus)})" for r in runs]
    rows = ["| " + " | ".join(columns) + " |", "|" + "---|" * len(columns)]
    keys = []
    for run in runs:
        keys += [o.key for o in run.outcomes if o.key not in keys]
    marks = {True: "✅", False: "❌", None: "—"}
    for key in keys:
        cells = [key]
        for run in runs:
            o = next((o for o in run.outcomes if o.key == key), None)
            if o is None:
                cells.append("—")
                continue
            first, *others = o.programs
            cell = f"{figure(o.values[first], o.unit)} · {o.ratio(o.reference, first):.2f} × {o.reference}"
            if others:
                cell += " (" + ", ".join(f"{p} {o.ratio(o.reference, p):.2f} ×" for p in others) + ")"
            cells.append(cell + " " + " ".join(marks[t.met] for t in o.targets))
        rows.append("| " + " | ".join(cells) + " |")
    return "\n".join(rows)


def as_json(runs):
    return {
        "runs": [
            {
                "date": run.when.isoformat(timespec="seconds"),
                "cpus": sorted(run.cpus),
                "machine_cores": run.machine_cores,
                "load": list(run.load),
                "programs": run.programs,
                "profiled": run.profiled,
                "workloads": [
                    {
                        "key": o.key,
                        "title": o.title,
                        "unit": o.unit,
                        "medians": o.values,
                        "reference": o.reference,
                        "output_bytes": o.sizes,
                        "peak_bytes": o.peaks,
                        "cpu_seconds": o.cpu,
                        "targets": [{"text": t.text, "met": t.met} for t in o.targets],
                        "notes": o.notes,
                    }
                    for o in run.outcomes
                ],
            }
            for run in runs
        ]
    }
