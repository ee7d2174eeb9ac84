#!/usr/bin/env python3
"""Downloads inside the window: a page's attachment lands in the user's XDG
download folder under its suggested name, never over a file already there.

    download_test.py DRIVER CLOSE_WINDOW XVFB_STATE_DIR SCREENSHOT_DIR
"""
import http.server
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import time

driver, close_window, state_dir, shot_dir = sys.argv[1:5]
display = pathlib.Path(state_dir, "display").read_text().strip()

REPORT = b"%PDF-1.4\n% relatorio de teste\n"
# Two downloads of one name, the second once the first has landed: an
# attachment that the page navigates to, then the way the tool pages hand
# over a result, a fetched blob saved through a link with a download name.
PAGE = b"""<!doctype html><meta charset="utf-8"><title>p</title>
<h1>Downloads</h1>
<script>
setTimeout(() => { location = "/relatorio"; }, 300);
setTimeout(async () => {
  const blob = await (await fetch("/relatorio")).blob();
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = "relatorio.pdf";
  document.body.append(link);
  link.click();
}, 2500);
</script>"""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/relatorio":
            body, kind = REPORT, "application/pdf"
            extra = [("Content-Disposition", 'attachment; filename="relatorio.pdf"')]
        else:
            body, kind, extra = PAGE, "text/html; charset=utf-8", []
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def wait_until(test, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if test():
            return True
        time.sleep(0.1)
    return test()


failures = []
passes = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    (passes if ok else failures).append(what)


with tempfile.TemporaryDirectory() as root:
    home = pathlib.Path(root, "home")
    downloads = home / "Baixados"
    downloads.mkdir(parents=True)
    (home / ".config").mkdir()
    (home / ".config" / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Baixados"\n')
    (downloads / "relatorio.pdf").write_bytes(b"original")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/" % server.server_address[1]

    env = dict(os.environ, HOME=str(home), DISPLAY=display, NO_AT_BRIDGE="1")
    env.pop("XDG_CONFIG_HOME", None)
    window = subprocess.Popen([driver, url], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    try:
        first, second = downloads / "relatorio (1).pdf", downloads / "relatorio (2).pdf"
        landed = wait_until(lambda: second.exists() and second.read_bytes() == REPORT, 30)
        check(landed, "an attachment and a blob link saved as 'relatorio (1).pdf' and 'relatorio (2).pdf'")
        check(first.exists() and first.read_bytes() == REPORT, "the first copy is whole")
        check((downloads / "relatorio.pdf").read_bytes() == b"original",
              "the file already there is untouched")
        check(sorted(p.name for p in downloads.iterdir()) ==
              ["relatorio (1).pdf", "relatorio (2).pdf", "relatorio.pdf"],
              "nothing else was written")
        time.sleep(0.5)
        os.makedirs(shot_dir, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(shot_dir, "download.png")],
                       env=env, check=False)
        closed = subprocess.run([close_window, "Velmora"], env=env).returncode == 0
        check(closed, "the window was found and asked to close")
        try:
            status = window.wait(timeout=15)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, "closing the window ends the run with 0 (got %r)" % status)
    finally:
        if window.poll() is None:
            window.kill()
            window.wait()
        server.shutdown()
    err = window.stderr.read().decode(errors="replace")
    if failures and err:
        print("driver stderr:\n" + err)

print("%d passed, %d failed" % (len(passes), len(failures)))
sys.exit(1 if failures else 0)
