"""The workloads: Velmora and its peers on the same inputs, and the targets.

Every workload gives an Outcome; the run prints one line for each.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass

from PIL import Image

import inputs
import verify
from http_client import Client, FilePart, multipart
from measure import Contender, Outcome, Sample, Target, interleave, median_of, medians, run_command
from netns import Shared
from program import PORT, stop, wait_for_port

MAX_SIZE = 3000
PASSWORD = "senha-do-bench"
PEERS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "peers")
IMAGEMAGICK = "/usr/bin/convert-im6.q16"


@dataclass
class Bench:
    subjects: list  # subject.Subject, started and signed in; "velmora" first, then the baseline
    inputs: dict  # set name -> folder
    work: str  # scratch folder for the peers' outputs
    runs: int
    log: object
    imagemagick: list  # the command prefix that runs ImageMagick with a usable policy
    full_machine: bool  # whether the run has all the cores the bench may use

    def folder(self, *names):
        path = os.path.join(self.work, *names)
        os.makedirs(path, exist_ok=True)
        return path

    def python(self, script, *args):
        return [sys.executable, os.path.join(PEERS, script), *args]


def velmora(bench, subject, route, fields, download_name, check, peak=False):
    """A Velmora program over HTTP: the request sent, to the last byte of the
    download."""
    _, body_length, _ = multipart(fields)

    def run(output):
        program = subject.program
        if peak and not program.reset_peak_memory():
            raise RuntimeError("o kernel não deixa zerar o pico de memória (clear_refs)")
        cpu = program.cpu_seconds()
        answer = subject.client.post_multipart(route, fields)
        cpu = program.cpu_seconds() - cpu
        disposition = answer.headers.get("content-disposition", "")
        if answer.status != 200 or f'filename="{download_name}"' not in disposition:
            text = answer.body[:400].decode(errors="replace")
            raise verify.WrongOutput(f"{subject.name} {route}: status {answer.status}, {disposition!r}: {text}")
        with open(output, "wb") as f:
            f.write(answer.body)
        subject.world.clear_results()
        return Sample(answer.seconds, program.peak_memory() if peak else None, cpu_seconds=cpu)

    contender = Contender(subject.name, run, check, output=os.path.join(bench.folder(subject.name), download_name))
    contender.body_length = body_length
    return contender


def programs(bench, route, fields, download_name, check, peak=False):
    """A contender for each program measured, on the same request."""
    return [velmora(bench, s, route, fields, download_name, check, peak) for s in bench.subjects]


def command(bench, name, argv_for, check, output_name, work_folder=False):
    """A peer run as a command line. `argv_for(output, folder)` gives the
    command; with `work_folder`, an empty folder of its own before each run."""
    folder = os.path.join(bench.work, name)
    os.makedirs(folder, exist_ok=True)
    scratch = os.path.join(folder, "trabalho")

    def prepare():
        if work_folder:
            shutil.rmtree(scratch, ignore_errors=True)
            os.makedirs(scratch)

    def run(output):
        return run_command(argv_for(output, scratch))

    return Contender(name, run, check, prepare, os.path.join(folder, output_name))


def compare(key, title, contenders, bench, fastest_of=None, notes=()):
    """Runs the contenders interleaved; the outcome with the 1.0 × fastest
    target over the peers named in `fastest_of` (all peers by default)."""
    bench.log(f"{title}:")
    samples = interleave(contenders, bench.runs, bench.log)
    outcome = Outcome(key, title, medians(samples), programs=tuple(s.name for s in bench.subjects))
    outcome.sizes = median_of(samples, "output_bytes")
    outcome.peaks = median_of(samples, "peak_bytes")
    outcome.cpu = median_of(samples, "cpu_seconds")
    peers = fastest_of or outcome.peers
    fastest = min(peers, key=lambda p: outcome.values[p])
    outcome.reference = fastest
    outcome.targets.append(
        Target(f"≤ 1.0 × o par mais rápido ({fastest})", outcome.ratio(fastest) <= 1.0)
    )
    outcome.notes.extend(notes)
    return outcome, samples


def on_full_machine(bench, outcome, peer, limit):
    """The tighter target a run with all the cores is held to."""
    ratio = outcome.ratio(peer)
    outcome.targets.append(
        Target(f"≤ {limit} × {peer} na máquina toda ({ratio:.2f} ×)", ratio <= limit if bench.full_machine else None)
    )


# --- PDF tools ----------------------------------------------------------------


def merge(bench):
    files = inputs.files(bench.inputs["merge"], ".pdf")
    pages = 20 * len(files)
    check = lambda out: verify.expect_pages(out, pages)
    fields = [FilePart("pdfs", f, content_type="application/pdf") for f in files]
    fields += [("ordem[]", os.path.basename(f)) for f in files]
    ours = programs(bench, "/juntar", fields, "pdfs_juntados.pdf", check, peak=True)
    body_length = ours[0].body_length
    contenders = ours + [
        command(bench, "qpdf", lambda out, _: ["qpdf", "--empty", "--pages", *files, "--", out], check, "juntado.pdf"),
        command(bench, "pypdf", lambda out, _: bench.python("merge_pypdf.py", out, *files), check, "juntado.pdf"),
        command(bench, "pdfunite", lambda out, _: ["pdfunite", *files, out], check, "juntado.pdf"),
    ]
    total = sum(os.path.getsize(f) for f in files)
    outcome, _ = compare(
        "merge", f"juntar {len(files)} PDFs × 20 páginas ({total / 2**20:.0f} MiB)", contenders, bench
    )
    peak = outcome.peaks["velmora"]
    outcome.targets.append(
        Target(
            f"pico de memória ≤ 2.5 × o corpo ({peak / 2**20:.0f} MiB = "
            f"{peak / body_length:.2f} × {body_length / 2**20:.0f} MiB)",
            peak <= 2.5 * body_length,
        )
    )
    on_full_machine(bench, outcome, "qpdf", 0.7)
    return outcome


def zip_folder(out, folder, pattern):
    """The shell line that zips the one-page files of `folder` (zip -6, its default)."""
    return f'cd "{folder}" && zip -q -6 "{out}" {pattern}'


def split(bench):
    source = inputs.files(bench.inputs["split"], ".pdf")[0]
    pages = verify.page_count(source)
    names = [f"pagina_{n:03d}.pdf" for n in range(1, pages + 1)]
    ours_check = lambda out: verify.expect_page_archive(out, pages, names=names, deflate=True)
    check = lambda out: verify.expect_page_archive(out, pages)
    base = os.path.basename(source)[: -len(".pdf")]
    qpdf_line = lambda out, d: [
        "bash", "-c", f'qpdf --split-pages "{source}" "{d}/pagina.pdf" && ' + zip_folder(out, d, "pagina-*.pdf")
    ]
    poppler_line = lambda out, d: [
        "bash", "-c", f'pdfseparate "{source}" "{d}/pagina_%03d.pdf" && ' + zip_folder(out, d, "pagina_*.pdf")
    ]
    contenders = programs(bench, "/separar", [FilePart("pdf", source, content_type="application/pdf")],
                          f"paginas_{base}.zip", ours_check)
    contenders += [
        command(bench, "qpdf+zip", qpdf_line, check, "paginas.zip", work_folder=True),
        command(bench, "pdfseparate+zip", poppler_line, check, "paginas.zip", work_folder=True),
        command(bench, "pypdf", lambda out, _: bench.python("split_pypdf.py", source, out), check, "paginas.zip"),
    ]
    outcome, _ = compare("split", f"separar {pages} páginas com recursos compartilhados", contenders, bench)
    ratio = outcome.ratio("qpdf+zip")
    outcome.targets.append(
        Target(f"≤ 0.5 × qpdf+zip ({ratio:.2f} ×)", ratio <= 0.5)
    )
    return outcome


def protect(bench):
    source = inputs.files(bench.inputs["protect"], ".pdf")[0]
    pages = verify.page_count(source)
    check = lambda out: verify.expect_password_required(out, PASSWORD, pages)
    fields = [FilePart("pdf", source, content_type="application/pdf"), ("senha", PASSWORD)]
    owner = "dono-" + PASSWORD
    contenders = programs(bench, "/proteger", fields, "protegido_" + os.path.basename(source), check)
    contenders += [
        command(bench, "qpdf", lambda out, _: ["qpdf", "--encrypt", PASSWORD, owner, "256", "--", source, out],
                check, "protegido.pdf"),
        command(bench, "pypdf", lambda out, _: bench.python("protect_pypdf.py", source, out, PASSWORD),
                lambda out: verify.expect_password_required(out, PASSWORD, pages, aes256=False),
                "protegido.pdf"),
    ]
    size = os.path.getsize(source) / 2**20
    outcome, _ = compare("protect", f"proteger um PDF de {size:.0f} MiB ({pages} páginas)", contenders, bench,
                         notes=["pypdf 3.4 cifra só com RC4-128; os demais com AES-256"])
    on_full_machine(bench, outcome, "qpdf", 0.7)
    return outcome


# --- Images -------------------------------------------------------------------


def scaled(size):
    width, height = size
    if width <= MAX_SIZE and height <= MAX_SIZE:
        return size
    factor = min(MAX_SIZE / width, MAX_SIZE / height)
    return int(width * factor), int(height * factor)


def images(bench, set_name, title, peers, fastest_of=None, half_of_pillow=True, notes=()):
    suffix = ".png" if set_name == "screenshots" else ".jpg"
    files = inputs.files(bench.inputs[set_name], suffix)
    originals = []
    for f in files:
        with Image.open(f) as image:
            originals.append(image.size)
    expected = [scaled(size) for size in originals]
    check = lambda out: verify.expect_images(out, expected)
    # img2pdf never scales: its pages keep the images as they are.
    unscaled = lambda out: verify.expect_images(out, originals)
    kind = "image/png" if suffix == ".png" else "image/jpeg"
    fields = [FilePart("imagens", f, content_type=kind) for f in files]
    # Each image scaled as soon as it is read, so that only the scaled ones
    # are held at once: the usual way to keep convert's memory in bounds.
    scale_each = [a for f in files for a in ("(", f, "-resize", f"{MAX_SIZE}x{MAX_SIZE}>", ")")]
    make = {
        "img2pdf": lambda out, _: ["img2pdf", *files, "-o", out],
        "pillow": lambda out, _: bench.python("images_pillow.py", out, *files),
        # Lanczos is ImageMagick's own choice for these; named to be sure.
        "imagemagick": lambda out, _: bench.imagemagick
        + ["-filter", "Lanczos", *scale_each, "-quality", "92", out],
    }
    contenders = programs(bench, "/imagens", fields, "imagens_convertidas.pdf", check)
    contenders += [
        command(bench, p, make[p], unscaled if p == "img2pdf" else check, "imagens.pdf") for p in peers
    ]
    total = sum(os.path.getsize(f) for f in files) / 2**20
    outcome, _ = compare(set_name, f"{title} ({total:.0f} MiB)", contenders, bench, fastest_of, notes)
    if half_of_pillow:
        ratio = outcome.ratio("pillow")
        outcome.targets.append(Target(f"≤ 0.5 × Pillow ({ratio:.2f} ×)", ratio <= 0.5))
    return outcome


def photos(bench):
    return images(
        bench, "photos", "100 fotos 4000 × 3000 → PDF", ["pillow", "imagemagick", "img2pdf"],
        fastest_of=["pillow", "imagemagick"],
        notes=["img2pdf não reduz as fotos: fica fora da meta"],
    )


def jpegs(bench):
    outcome = images(
        bench, "jpegs", "100 JPEG 2400 × 1800 sem redução → PDF", ["img2pdf", "pillow"],
        fastest_of=["img2pdf"], half_of_pillow=False,
    )
    on_full_machine(bench, outcome, "img2pdf", 0.7)
    return outcome


def screenshots(bench):
    return images(
        bench, "screenshots", "100 capturas PNG 1920 × 1080 → PDF", ["img2pdf", "pillow", "imagemagick"]
    )


# --- The server ---------------------------------------------------------------


def wrk(url, seconds, namespace):
    with namespace:
        done = subprocess.run(
            ["wrk", "-t4", "-c16", f"-d{seconds}s", url], capture_output=True, text=True, check=True
        )
    return verify.wrk_rate(done.stdout)


def expect_keepalive_json(client_get):
    answer = client_get("/keepalive")
    body = json.loads(answer.body)
    if answer.status != 200 or body.get("status") != "alive" or not {"timestamp", "uptime"} <= body.keys():
        raise verify.WrongOutput(f"/keepalive respondeu {answer.status}: {answer.body[:200]!r}")


def server(bench, flask_port, seconds=3):
    bench.log("servidor HTTP (/keepalive):")
    flask = subprocess.Popen(
        bench.python("flask_keepalive.py", str(flask_port)),
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    )
    try:
        wait_for_port(flask_port, 30, flask)
        expect_keepalive_json(Client(port=flask_port).get)
        # Each program is asked in its own namespace; Flask in the bench's.
        targets = {s.name: (f"http://127.0.0.1:{PORT}/keepalive", s.namespace) for s in bench.subjects}
        for subject in bench.subjects:
            expect_keepalive_json(subject.client.get)
        targets["flask"] = (f"http://127.0.0.1:{flask_port}/keepalive", Shared())
        rates = {name: [] for name in targets}
        for round_number in range(bench.runs + 1):
            for name, (url, namespace) in targets.items():
                rate = wrk(url, 1 if round_number == 0 else seconds, namespace)
                if round_number > 0:
                    rates[name].append(rate)
                bench.log(f"  {'aquecimento' if round_number == 0 else f'rodada {round_number}'}: "
                          f"{name} {rate:.0f} req/s")
    finally:
        stop(flask)
    outcome = Outcome("server", "servidor HTTP: wrk -t4 -c16 em /keepalive",
                      {n: statistics.median(r) for n, r in rates.items()}, unit="req/s",
                      higher_is_better=True, programs=tuple(s.name for s in bench.subjects), reference="flask")
    ratio = outcome.ratio("flask")
    outcome.targets.append(Target(f"≥ 20 × Flask ({ratio:.1f} ×)", ratio >= 20))
    return outcome


def startup(subjects, flask_port, runs, log):
    """Seconds from the start of the process to its port taking connections.
    The programs must not be running."""
    log("partida até a porta aceitar conexões:")
    times = {s.name: [] for s in subjects}
    times["flask"] = []
    flask_argv = [sys.executable, os.path.join(PEERS, "flask_keepalive.py"), str(flask_port)]
    for round_number in range(2 * runs + 1):
        for name in times:
            subject = next((s for s in subjects if s.name == name), None)
            if subject is not None:
                try:
                    seconds = subject.start()
                finally:
                    subject.stop()
            else:
                start = time.perf_counter()
                process = subprocess.Popen(flask_argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    wait_for_port(flask_port, 30, process)
                    seconds = time.perf_counter() - start
                finally:
                    stop(process)
            if round_number > 0:
                times[name].append(seconds)
            log(f"  {'aquecimento' if round_number == 0 else f'rodada {round_number}'}: {name} {seconds * 1000:.1f} ms")
    outcome = Outcome("startup", "partida até a porta aceitar conexões",
                      {n: statistics.median(t) for n, t in times.items()},
                      programs=tuple(s.name for s in subjects), reference="flask")
    ratio = outcome.ratio("flask")
    outcome.targets.append(Target(f"≤ 0.1 × Flask ({ratio:.3f} ×)", ratio <= 0.1))
    return outcome
