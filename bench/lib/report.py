"""How the outcomes are shown: one line per workload, a Markdown table for the
README, and a JSON record."""

import platform


def figure(value, unit):
    if unit == "req/s":
        return f"{value:,.0f} req/s".replace(",", " ")
    if value < 1:
        return f"{value * 1000:.0f} ms" if value >= 0.01 else f"{value * 1000:.1f} ms"
    return f"{value:.2f} s"


def mib(value):
    return f"{value / 2**20:.1f}"


def verdict(target):
    mark = {True: "✅", False: "❌", None: "—"}[target.met]
    return f"{mark} {target.text}"


def line(outcome):
    parts = [f"{outcome.key}: {outcome.title}", f"velmora {figure(outcome.values['velmora'], outcome.unit)}"]
    for peer, value in outcome.values.items():
        if peer != "velmora":
            parts.append(f"{peer} {figure(value, outcome.unit)} ({outcome.ratio(peer):.2f} ×)")
    if outcome.sizes:
        parts.append("tamanhos MiB: " + ", ".join(f"{n} {mib(v)}" for n, v in outcome.sizes.items()))
    if outcome.peaks:
        parts.append("pico RSS MiB: " + ", ".join(f"{n} {mib(v)}" for n, v in outcome.peaks.items()))
    parts.extend(verdict(t) for t in outcome.targets)
    parts.extend(outcome.notes)
    return " | ".join(parts)


def header(when, cores, load):
    return (
        f"Velmora bench {when:%Y-%m-%d %H:%M %z}, {cores} núcleos, {platform.machine()}, "
        f"carga {load[0]:.1f} {load[1]:.1f} {load[2]:.1f} (medianas; razão = velmora ÷ par)"
    )


def markdown(outcomes):
    rows = ["| carga | velmora | pares (razão velmora ÷ par) | metas |", "|---|---|---|---|"]
    for o in outcomes:
        peers = "; ".join(
            f"{p} {figure(v, o.unit)} ({o.ratio(p):.2f} ×)" for p, v in o.values.items() if p != "velmora"
        )
        targets = "; ".join(verdict(t) for t in o.targets)
        rows.append(f"| {o.title} | {figure(o.values['velmora'], o.unit)} | {peers} | {targets} |")
    return "\n".join(rows)


def as_json(outcomes, when, cores):
    return {
        "date": when.isoformat(timespec="seconds"),
        "cores": cores,
        "workloads": [
            {
                "key": o.key,
                "title": o.title,
                "unit": o.unit,
                "medians": o.values,
                "output_bytes": o.sizes,
                "peak_bytes": o.peaks,
                "targets": [{"text": t.text, "met": t.met} for t in o.targets],
                "notes": o.notes,
            }
            for o in outcomes
        ],
    }
