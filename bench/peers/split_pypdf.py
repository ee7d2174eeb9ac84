"""Splits a PDF into one-page PDFs in a ZIP with pypdf: split_pypdf.py ENTRADA.pdf SAIDA.zip"""
import io
import sys
import zipfile

from pypdf import PdfReader, PdfWriter

reader = PdfReader(sys.argv[1])
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
    for number, page in enumerate(reader.pages, start=1):
        writer = PdfWriter()
        writer.add_page(page)
        data = io.BytesIO()
        writer.write(data)
        archive.writestr(f"pagina_{number:03d}.pdf", data.getvalue())
