"""Checks of every output, so that a fast wrong answer never counts.

Each check raises WrongOutput with what it found; qpdf and poppler are the
judges.
"""

import concurrent.futures
import os
import re
import subprocess
import tempfile
import zipfile


class WrongOutput(Exception):
    pass


def _run(argv):
    return subprocess.run(argv, capture_output=True, text=True)


def page_count(path, password=None):
    argv = ["qpdf"] + ([f"--password={password}"] if password else []) + ["--show-npages", path]
    done = _run(argv)
    if done.returncode not in (0, 3):  # 3: warnings only
        raise WrongOutput(f"{os.path.basename(path)}: qpdf não leu: {done.stderr.strip()}")
    return int(done.stdout.strip())


def expect_pages(path, pages, password=None):
    found = page_count(path, password)
    if found != pages:
        raise WrongOutput(f"{os.path.basename(path)}: {found} páginas em vez de {pages}")


def expect_password_required(path, password, pages, aes256=True):
    """The file opens only with `password` and has all its pages; with
    `aes256`, under AES-256 (revision 6)."""
    if _run(["qpdf", "--requires-password", path]).returncode != 0:
        raise WrongOutput(f"{os.path.basename(path)}: abre sem senha")
    if aes256:
        shown = _run(["qpdf", f"--password={password}", "--show-encryption", path])
        if "R = 6" not in shown.stdout or "AESv3" not in shown.stdout:
            raise WrongOutput(f"{os.path.basename(path)}: cifra inesperada: {shown.stdout.strip()}")
    expect_pages(path, pages, password)


def image_sizes(path):
    """(width, height) of every image, in page order (poppler's pdfimages)."""
    done = _run(["pdfimages", "-list", path])
    if done.returncode != 0:
        raise WrongOutput(f"{os.path.basename(path)}: pdfimages falhou: {done.stderr.strip()}")
    sizes = []
    for line in done.stdout.splitlines()[2:]:
        fields = line.split()
        if len(fields) > 4 and fields[2] == "image":
            sizes.append((int(fields[3]), int(fields[4])))
    return sizes


def expect_images(path, sizes):
    """One page per image, each holding one image of the size given."""
    expect_pages(path, len(sizes))
    found = image_sizes(path)
    if found != sizes:
        wrong = next(i for i, (a, b) in enumerate(zip(found + [None] * len(sizes), sizes)) if a != b)
        raise WrongOutput(
            f"{os.path.basename(path)}: {len(found)} imagens; a {wrong + 1}ª é "
            f"{found[wrong] if wrong < len(found) else 'ausente'} em vez de {sizes[wrong]}"
        )


def expect_page_archive(path, pages, names=None, deflate=False):
    """A ZIP of `pages` one-page PDFs; with `names`, exactly those members in
    that order; with `deflate`, every member Deflate-compressed."""
    try:
        archive = zipfile.ZipFile(path)
    except zipfile.BadZipFile as e:
        raise WrongOutput(f"{os.path.basename(path)}: ZIP inválido: {e}")
    with archive, tempfile.TemporaryDirectory() as folder:
        members = archive.infolist()
        listed = [m.filename for m in members]
        if names is not None and listed != names:
            raise WrongOutput(f"{os.path.basename(path)}: membros {listed[:3]}... em vez de {names[:3]}...")
        if len(members) != pages:
            raise WrongOutput(f"{os.path.basename(path)}: {len(members)} membros em vez de {pages}")
        if deflate and any(m.compress_type != zipfile.ZIP_DEFLATED for m in members):
            raise WrongOutput(f"{os.path.basename(path)}: membro sem Deflate")
        if archive.testzip() is not None:
            raise WrongOutput(f"{os.path.basename(path)}: CRC errado")
        extracted = []
        for i, member in enumerate(members):
            target = os.path.join(folder, f"{i:04d}.pdf")
            with open(target, "wb") as f:
                f.write(archive.read(member))
            extracted.append(target)
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            counts = list(pool.map(page_count, extracted))
        bad = [listed[i] for i, n in enumerate(counts) if n != 1]
        if bad:
            raise WrongOutput(f"{os.path.basename(path)}: {len(bad)} membros sem exatamente 1 página ({bad[0]})")


def wrk_rate(text):
    """Requests per second from wrk's report; raises on failed requests."""
    if "Non-2xx" in text or re.search(r"Socket errors: .*[1-9]", text):
        raise WrongOutput("wrk viu respostas de erro: " + " ".join(text.split()[-30:]))
    found = re.search(r"Requests/sec:\s*([\d.]+)", text)
    if not found:
        raise WrongOutput("wrk sem taxa: " + text)
    return float(found.group(1))
