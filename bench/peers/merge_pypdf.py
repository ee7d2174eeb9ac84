"""Merges PDFs with pypdf: merge_pypdf.py SAIDA.pdf ENTRADA.pdf..."""
import sys

from pypdf import PdfWriter

writer = PdfWriter()
for path in sys.argv[2:]:
    writer.append(path)
with open(sys.argv[1], "wb") as out:
    writer.write(out)
