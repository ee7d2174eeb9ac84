"""Images to one PDF with Pillow, scaling down what is over 3000 pixels on a
side with Lanczos, by the same rule as Velmora: images_pillow.py SAIDA.pdf IMAGEM..."""
import sys

from PIL import Image

MAX_SIZE = 3000

pages = []
for path in sys.argv[2:]:
    image = Image.open(path).convert("RGB")
    width, height = image.size
    if width > MAX_SIZE or height > MAX_SIZE:
        factor = min(MAX_SIZE / width, MAX_SIZE / height)
        image = image.resize((int(width * factor), int(height * factor)), Image.LANCZOS)
    pages.append(image)
# The quality Velmora re-encodes photographs at, so that sizes compare.
pages[0].save(sys.argv[1], "PDF", save_all=True, append_images=pages[1:], quality=92)
