"""Protects a PDF with a user password with pypdf: protect_pypdf.py ENTRADA.pdf SAIDA.pdf SENHA

Debian 12's pypdf (3.4) writes only RC4 encryption, 128-bit at best; AES
arrived in later versions."""
import sys

from pypdf import PdfReader, PdfWriter

reader = PdfReader(sys.argv[1])
writer = PdfWriter()
for page in reader.pages:
    writer.add_page(page)
writer.encrypt(user_password=sys.argv[3], owner_password=None, use_128bit=True)
with open(sys.argv[2], "wb") as out:
    writer.write(out)
