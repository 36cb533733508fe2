"""The demo engine serves on the port it used last time, so its page keeps its web storage.

Runs the engine itself (no shell): each run prints its address, then ends at end of input.
"""
import os
import socket
import subprocess
import sys
import tempfile
import unittest

ENGINE = sys.argv.pop(1)


def serve_once(env):
    """Starts the engine, returns the port of the address it prints, and ends it."""
    engine = subprocess.Popen(["node", ENGINE, "app"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    try:
        line = engine.stdout.readline().decode().strip()
    finally:
        engine.stdin.close()
        engine.wait(timeout=20)
    assert line.startswith("http://127.0.0.1:"), (line, engine.stderr.read())
    return int(line.rsplit(":", 1)[1].rstrip("/"))


class DemoEnginePort(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.state = os.path.join(self.scratch.name, "state")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("VARNEX_")}
        self.env.update(HOME=self.scratch.name, XDG_STATE_HOME=self.state)
        self.port_file = os.path.join(self.state, "varnex-demo-engine", "port")

    def tearDown(self):
        self.scratch.cleanup()

    def test_the_same_port_again_and_another_when_it_is_taken(self):
        first = serve_once(self.env)
        self.assertEqual(serve_once(self.env), first)
        with open(self.port_file) as f:
            self.assertEqual(f.read(), f"{first}\n")

        with socket.socket() as taken:
            taken.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            taken.bind(("127.0.0.1", first))
            taken.listen()
            other = serve_once(self.env)
        self.assertNotEqual(other, first)
        self.assertEqual(serve_once(self.env), other, "the new port is the one remembered")

    def test_a_damaged_or_hostile_port_file_is_ignored(self):
        os.makedirs(os.path.dirname(self.port_file))
        for content in ["", "80\n", "99999\n", "12x\n", "1" * 100]:
            with self.subTest(content=content):
                with open(self.port_file, "w") as f:
                    f.write(content)
                port = serve_once(self.env)
                self.assertGreaterEqual(port, 1024)
                with open(self.port_file) as f:
                    self.assertEqual(f.read(), f"{port}\n")
                os.unlink(self.port_file)
        os.mkfifo(self.port_file)  # a FIFO must not hold the start up
        serve_once(self.env)
        self.assertTrue(os.path.exists(self.port_file))


if __name__ == "__main__":
    unittest.main()
