"""@NAME@'s engine: serves the page in page/ on 127.0.0.1, prints its address, and exits when its
standard input ends. Standard output carries the address and nothing else; diagnostics go to
standard error, which a packaged run keeps in the app's log."""
import http.server
import os
import sys
import threading
import urllib.parse

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page")
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".css": "text/css; charset=utf-8", ".svg": "image/svg+xml"}


def note(text):
    sys.stderr.write("[engine] %s\n" % text)
    sys.stderr.flush()


# The page's web storage belongs to its origin, and the origin includes the port: the engine
# serves on the port of its last run when that port is free.
def port_file():
    state = os.environ.get("XDG_STATE_HOME", "")
    if not os.path.isabs(state):
        state = os.path.join(os.path.expanduser("~"), ".local", "state")
    return os.path.join(state, "@ID@", "engine-port")


def last_port():
    try:
        with open(port_file()) as f:
            port = int(f.read(16).strip())
        return port if 1024 <= port <= 65535 else 0
    except (OSError, ValueError):
        return 0


def remember(port):
    path = port_file()
    try:
        os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
        with open(path + ".tmp", "w") as f:
            f.write("%d\n" % port)
        os.replace(path + ".tmp", path)
    except OSError as error:
        note("could not remember the port: %s" % error)


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        # The shell adds a query to the page's address: only the path names a file.
        name = urllib.parse.unquote(self.path.split("?")[0]).lstrip("/") or "index.html"
        path = os.path.normpath(os.path.join(PAGE, name))
        if not path.startswith(PAGE + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1],
                                                   "application/octet-stream"))
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        if self.path != "/api/shown":
            self.send_error(404)
            return
        length = min(int(self.headers.get("Content-Length") or 0), 1024)
        shown = self.rfile.read(length).decode("utf-8", "replace")
        note("the page shows %s" % "".join(c if " " <= c <= "~" else "?" for c in shown))
        self.send_response(204)
        self.end_headers()

    def log_message(self, format, *args):
        pass


def serve():
    wanted = last_port()
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", wanted), Page)
    except OSError:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    print("http://127.0.0.1:%d/" % port, flush=True)
    if port != wanted:
        remember(port)


def main():
    serve()
    # The shell closes the engine's input when it quits: that is the engine's signal to end.
    while sys.stdin.buffer.read(4096):
        pass


main()
