"""A minimal Flask app answering /keepalive with the same JSON as Velmora:
flask_keepalive.py PORTA"""
import sys
import time

from flask import Flask, jsonify

app = Flask(__name__)
started = time.time()


def uptime_text(seconds):
    seconds = int(seconds)
    days, seconds = divmod(seconds, 86400)
    text = f"{seconds // 3600}:{seconds % 3600 // 60:02d}:{seconds % 60:02d}"
    return f"{days} day{'s' if days != 1 else ''}, {text}" if days else text


@app.route("/keepalive")
def keepalive():
    now = time.time()
    return jsonify(status="alive", timestamp=now, uptime=uptime_text(now - started))


app.run(host="127.0.0.1", port=int(sys.argv[1]), threaded=True)
