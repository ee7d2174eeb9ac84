"""A small PDF writer for the benchmark's generated inputs.

It knows just enough of the file format to write documents whose pages draw
JPEG images and text in embedded TrueType fonts, with a classic cross-reference
table, so that the inputs are made from scratch and byte for byte the same on
every run.
"""

import zlib

from PIL import ImageFont


class PdfWriter:
    def __init__(self):
        self._objects = []  # bytes of object n + 1

    def reserve(self):
        """A number for an object whose content is set later with put()."""
        self._objects.append(None)
        return len(self._objects)

    def put(self, number, body):
        self._objects[number - 1] = body if isinstance(body, bytes) else body.encode("latin-1")
        return number

    def add(self, body):
        return self.put(self.reserve(), body)

    def add_stream(self, dictionary, data):
        head = f"<< {dictionary} /Length {len(data)} >>\nstream\n".encode("latin-1")
        return self.add(head + data + b"\nendstream")

    def add_jpeg(self, jpeg, width, height):
        return self.add_stream(
            f"/Type /XObject /Subtype /Image /Width {width} /Height {height} "
            "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
            jpeg,
        )

    def add_truetype(self, path):
        """Embeds the TrueType font at `path` as a simple WinAnsi font."""
        with open(path, "rb") as f:
            program = f.read()
        measure = ImageFont.truetype(path, 1000)
        widths = " ".join(str(round(measure.getlength(chr(c)))) for c in range(32, 127))
        file_number = self.add_stream(
            f"/Length1 {len(program)} /Filter /FlateDecode", zlib.compress(program, 6)
        )
        name = "BENCH+" + path.rsplit("/", 1)[-1].split(".")[0].replace("-", "")
        descriptor = self.add(
            f"<< /Type /FontDescriptor /FontName /{name} /Flags 32 "
            "/FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
            f"/CapHeight 729 /StemV 80 /FontFile2 {file_number} 0 R >>"
        )
        return self.add(
            f"<< /Type /Font /Subtype /TrueType /BaseFont /{name} /FirstChar 32 "
            f"/LastChar 126 /Widths [{widths}] /Encoding /WinAnsiEncoding "
            f"/FontDescriptor {descriptor} 0 R >>"
        )

    def write(self, path, page_numbers, pages_number):
        """Writes the file with the page tree `pages_number` holding `page_numbers`."""
        kids = " ".join(f"{n} 0 R" for n in page_numbers)
        self.put(pages_number, f"<< /Type /Pages /Kids [{kids}] /Count {len(page_numbers)} >>")
        catalog = self.add(f"<< /Type /Catalog /Pages {pages_number} 0 R >>")
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for number, body in enumerate(self._objects, start=1):
            offsets.append(len(out))
            out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
        xref = len(out)
        out += f"xref\n0 {len(self._objects) + 1}\n0000000000 65535 f \n".encode()
        for offset in offsets:
            out += f"{offset:010d} 00000 n \n".encode()
        out += (
            f"trailer\n<< /Size {len(self._objects) + 1} /Root {catalog} 0 R >>\n"
            f"startxref\n{xref}\n%%EOF\n"
        ).encode()
        with open(path, "wb") as f:
            f.write(out)


def text_stream(lines, x, y, size, font="/F1", leading=None):
    """Content that shows `lines` (ASCII) from (x, y) downwards."""
    leading = leading or size * 1.3
    escaped = [line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") for line in lines]
    shown = " T* ".join(f"({line}) Tj" for line in escaped)
    return f"BT {font} {size} Tf {leading:.1f} TL {x} {y} Td {shown} ET\n"
