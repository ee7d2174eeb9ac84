"""The benchmark's inputs, generated from fixed seeds into the cache folder.

Every set is made once and kept; a set whose folder lacks its completion mark
(an interrupted run, or an older generator) is made again from scratch. The
same seeds give the same bytes on every machine with the same Debian packages.
"""

import io
import multiprocessing
import os
import random
import shutil

from PIL import Image, ImageDraw, ImageFont

from pdf_writer import PdfWriter, text_stream

# Raised whenever a generator changes what it makes, so that old caches go.
GENERATOR_VERSION = "1"

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
SANS = f"{FONT_DIR}/DejaVuSans.ttf"
SERIF = f"{FONT_DIR}/DejaVuSerif.ttf"
MONO = f"{FONT_DIR}/DejaVuSansMono.ttf"

WORDS = (
    "contrato relatorio anexo pagina valor total cliente prazo entrega projeto "
    "reuniao assinatura documento revisao capitulo tabela resumo pedido nota "
    "fiscal servico produto quantidade data responsavel observacao"
).split()


def photo_jpeg(seed, width, height, grain, quality=85):
    """A photograph-like JPEG: smooth colour fields, some structure, film grain."""
    rnd = random.Random(seed)
    base = Image.frombytes("RGB", (12, 9), rnd.randbytes(12 * 9 * 3)).resize(
        (width, height), Image.BICUBIC
    )
    mw, mh = max(width // 40, 2), max(height // 40, 2)
    middle = Image.frombytes("RGB", (mw, mh), rnd.randbytes(mw * mh * 3)).resize(
        (width, height), Image.BILINEAR
    )
    image = Image.blend(base, middle, 0.35)
    gw, gh = width // 2, height // 2
    noise = (
        Image.frombytes("L", (gw, gh), rnd.randbytes(gw * gh))
        .resize((width, height), Image.BILINEAR)
        .convert("RGB")
    )
    out = io.BytesIO()
    Image.blend(image, noise, grain).save(out, "JPEG", quality=quality)
    return out.getvalue()


def sentence(rnd, count):
    return " ".join(rnd.choice(WORDS) for _ in range(count))


def screenshot_png(seed, width=1920, height=1080):
    """A desktop-like screenshot: flat panels, window chrome, text, a chart."""
    rnd = random.Random(seed)
    image = Image.new("RGB", (width, height), (236, 239, 241))
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype(SANS, 15)
    title = ImageFont.truetype(SANS, 22)
    draw.rectangle([0, 0, width, 36], fill=(38, 50, 56))
    draw.text((16, 8), sentence(rnd, 4), font=font, fill=(255, 255, 255))
    draw.rectangle([0, 36, 260, height], fill=(250, 250, 250))
    for row in range(28):
        draw.text((20, 56 + row * 34), sentence(rnd, 2), font=font, fill=(55, 71, 79))
    x0, y0 = 300, 70
    accent = tuple(rnd.randrange(40, 200) for _ in range(3))
    draw.rectangle([x0, y0, width - 40, height - 40], fill=(255, 255, 255), outline=(207, 216, 220))
    draw.rectangle([x0, y0, width - 40, y0 + 48], fill=accent)
    draw.text((x0 + 20, y0 + 10), sentence(rnd, 3), font=title, fill=(255, 255, 255))
    for row in range(22):
        y = y0 + 70 + row * 26
        draw.text((x0 + 20, y), sentence(rnd, rnd.randrange(6, 14)), font=font, fill=(33, 33, 33))
    # A chart with a shaded area, the part of a screenshot that compresses worst.
    cx, cy, cw, ch = x0 + 760, y0 + 80, 760, 420
    for x in range(cw):
        shade = 255 - (x * 120) // cw
        draw.line([cx + x, cy, cx + x, cy + ch], fill=(shade, shade, 255))
    points = [(cx + i * 40, cy + ch - rnd.randrange(20, ch - 20)) for i in range(cw // 40 + 1)]
    draw.line(points, fill=accent, width=3)
    for i in range(12):
        bx = x0 + 20 + i * 120
        draw.rectangle([bx, height - 200, bx + 100, height - 80], fill=(rnd.randrange(256), 180, 120))
    out = io.BytesIO()
    image.save(out, "PNG")
    return out.getvalue()


def jpeg_size(jpeg):
    return Image.open(io.BytesIO(jpeg)).size


# --- PDF sets -----------------------------------------------------------------


def page_content(rnd, image_name, width, height, fonts):
    """A page of a report: a heading, paragraphs, and one picture."""
    parts = [text_stream([sentence(rnd, 5).title()], 56, 800, 18, font=fonts[0])]
    lines = [sentence(rnd, 11) for _ in range(14)]
    parts.append(text_stream(lines, 56, 770, 10, font=fonts[-1]))
    w = 480
    h = round(w * height / width)
    parts.append(f"q {w} 0 0 {h} 56 {560 - h} cm /{image_name} Do Q\n")
    return "".join(parts).encode("latin-1")


def write_image_pdf(path, seed, images, pages_per_image=1, fonts=(SANS,)):
    """A PDF whose every page draws its own image (images[i]) and text."""
    rnd = random.Random(seed)
    pdf = PdfWriter()
    pages = pdf.reserve()
    font_numbers = [pdf.add_truetype(font) for font in fonts]
    font_dict = " ".join(f"/F{i + 1} {n} 0 R" for i, n in enumerate(font_numbers))
    names = [f"/F{i + 1}" for i in range(len(fonts))]
    page_numbers = []
    for jpeg in images:
        width, height = jpeg_size(jpeg)
        image = pdf.add_jpeg(jpeg, width, height)
        for _ in range(pages_per_image):
            contents = pdf.add_stream("", page_content(rnd, "Im0", width, height, names))
            page_numbers.append(
                pdf.add(
                    f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 595 842] "
                    f"/Resources << /Font << {font_dict} >> /XObject << /Im0 {image} 0 R >> >> "
                    f"/Contents {contents} 0 R >>"
                )
            )
    pdf.write(path, page_numbers, pages)


def write_shared_resources_pdf(path, seed, page_count, images, fonts):
    """Pages that all share one resource dictionary naming every font and image."""
    rnd = random.Random(seed)
    pdf = PdfWriter()
    pages = pdf.reserve()
    font_numbers = [pdf.add_truetype(font) for font in fonts]
    image_numbers = [pdf.add_jpeg(jpeg, *jpeg_size(jpeg)) for jpeg in images]
    resources = pdf.add(
        "<< /Font << "
        + " ".join(f"/F{i + 1} {n} 0 R" for i, n in enumerate(font_numbers))
        + " >> /XObject << "
        + " ".join(f"/Im{i} {n} 0 R" for i, n in enumerate(image_numbers))
        + " >> >>"
    )
    names = [f"/F{i + 1}" for i in range(len(fonts))]
    page_numbers = []
    for n in range(page_count):
        k = n % len(images)
        width, height = jpeg_size(images[k])
        contents = pdf.add_stream("", page_content(rnd, f"Im{k}", width, height, names))
        page_numbers.append(
            pdf.add(
                f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 595 842] "
                f"/Resources {resources} 0 R /Contents {contents} 0 R >>"
            )
        )
    pdf.write(path, page_numbers, pages)


# --- The sets -----------------------------------------------------------------


def _photo_bytes(args):
    return photo_jpeg(*args)


def _merge_file(args):
    folder, i, images = args
    write_image_pdf(os.path.join(folder, f"doc_{i + 1:02d}.pdf"), 1000 + i, images)


def _photo_file(args):
    path, seed, width, height, grain = args
    with open(path, "wb") as f:
        f.write(photo_jpeg(seed, width, height, grain))


def _screenshot_file(args):
    path, seed = args
    with open(path, "wb") as f:
        f.write(screenshot_png(seed))


def make_merge(folder, pool):
    """50 PDFs of 20 pages, each page with a picture of its own: about 190 MiB."""
    pictures = pool.map(_photo_bytes, [(500 + k, 1400, 1050, 0.053) for k in range(40)])
    jobs = []
    for i in range(50):
        chosen = [pictures[(i * 20 + p) % len(pictures)] for p in range(20)]
        jobs.append((folder, i, chosen))
    pool.map(_merge_file, jobs)


def make_split(folder, pool):
    """500 pages sharing one resource dictionary with two fonts and 20 pictures."""
    pictures = pool.map(_photo_bytes, [(700 + k, 900, 675, 0.07) for k in range(20)])
    write_shared_resources_pdf(os.path.join(folder, "livro_500.pdf"), 7, 500, pictures, [SERIF, MONO])


def make_protect(folder, pool):
    """About 45 MiB: 130 pages, each with a scanned-photo picture of its own."""
    pictures = pool.map(_photo_bytes, [(900 + k, 1800, 1350, 0.09) for k in range(130)])
    write_image_pdf(os.path.join(folder, "dossie_45mb.pdf"), 9, pictures)


def make_photos(folder, pool, width, height, seed):
    pool.map(
        _photo_file,
        [(os.path.join(folder, f"foto_{i + 1:03d}.jpg"), seed + i, width, height, 0.08) for i in range(100)],
    )


def make_screenshots(folder, pool):
    pool.map(_screenshot_file, [(os.path.join(folder, f"tela_{i + 1:03d}.png"), 3000 + i) for i in range(100)])


SETS = {
    "merge": make_merge,
    "split": make_split,
    "protect": make_protect,
    "photos": lambda folder, pool: make_photos(folder, pool, 4000, 3000, 10000),
    "jpegs": lambda folder, pool: make_photos(folder, pool, 2400, 1800, 20000),
    "screenshots": make_screenshots,
}


def ensure(cache, names, log=print):
    """The folders of the sets `names`, each made first when missing or stale."""
    folders = {}
    pool = None
    try:
        for name in names:
            folder = os.path.join(cache, "inputs", name)
            mark = os.path.join(folder, ".complete")
            folders[name] = folder
            try:
                with open(mark) as f:
                    if f.read().strip() == GENERATOR_VERSION:
                        continue
            except OSError:
                pass
            log(f"gerando entradas: {name} ...")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            if pool is None:
                pool = multiprocessing.get_context("fork").Pool(os.cpu_count())
            SETS[name](folder, pool)
            with open(mark, "w") as f:
                f.write(GENERATOR_VERSION + "\n")
    finally:
        if pool is not None:
            pool.close()
            pool.join()
    return folders


def files(folder, suffix):
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(suffix))
