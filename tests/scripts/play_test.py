"""scripts/play twice, as two terminals run it: the first starts the services, the second finds
them and plays as player 2 with its own user and data, without touching the first one's logs;
the services outlive the first player and stop with the last. A third play that asks for a
player already playing, or for a port another program holds, is refused with the reason.

Usage: play_test.py SCRIPTS_PLAY BUILD_DIR
"""
import json
import os
import select
import socket
import subprocess
import sys
import tempfile
import time


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Play:
    """One scripts/play with its console on pipes."""

    def __init__(self, script, env, *args):
        self.process = subprocess.Popen([script, *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=env, text=True, bufsize=1)
        self.notices = []

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def answer(self, timeout=60):
        """The next answer to a command, keeping the notices before it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.5)
            if not ready:
                continue
            line = self.process.stdout.readline()
            if not line:
                fail("the game ended; its errors: " + self.process.stderr.read())
            record = json.loads(line)
            if "notice" in record:
                self.notices.append(record)
                continue
            return record
        fail("no answer within %d s" % timeout)

    def ask(self, line, timeout=60):
        self.send(line)
        return self.answer(timeout)

    def quit(self):
        self.send("quit")
        try:
            code = self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("the play did not end after quit")
        if code != 0:
            fail("the play ended with %d: %s" % (code, self.process.stderr.read()))


def pid_alive(path):
    try:
        with open(path) as f:
            os.kill(int(f.read().strip()), 0)
        return True
    except (OSError, ValueError):
        return False


def main():
    script, build = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tessellon-play-") as home:
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_STATE_HOME=os.path.join(home, "state"), TESSELLON_PLAY_BIN=build)
        backend_port = free_port(socket.SOCK_STREAM)
        rooms_port = free_port(socket.SOCK_DGRAM)
        ports = ["--backend-port", str(backend_port), "--rooms-port", str(rooms_port)]
        state = os.path.join(home, "state", "tessellon",
                             "services-%d-%d" % (backend_port, rooms_port))

        first = Play(script, env, *ports, "--skip-tutorial")
        created = first.ask("create Two Of Us")
        if created.get("event") != "room-created":
            fail("create: %s" % created)
        code = created["code"]
        joined = first.ask("join " + code)
        if joined.get("event") != "joined":
            fail("join: %s" % joined)
        logs = {}
        for name in ("backend.out", "backend.log", "rooms.out", "rooms.log"):
            with open(os.path.join(state, name)) as f:
                logs[name] = f.read()

        second = Play(script, env, *ports, "--skip-tutorial")
        second_joined = second.ask("join " + code)
        if second_joined.get("event") != "joined":
            fail("second join: %s" % second_joined)
        if second_joined["clientId"] == joined["clientId"]:
            fail("two players, one client id")
        if not os.path.exists(os.path.join(home, "data", "tessellon", "player-2",
                                           "settings.sqlite")):
            fail("player 2 keeps no settings of its own")
        for name, before in logs.items():
            with open(os.path.join(state, name)) as f:
                if not f.read().startswith(before):
                    fail("the second play touched the first one's " + name)

        # Asked for a player that plays, or for a port that another program holds: refused.
        taken = subprocess.run([script, *ports, "--player", "2"], env=env, text=True,
                               capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
        if taken.returncode == 0 or "player 2 is already playing" not in taken.stderr:
            fail("a second player 2: %d %s" % (taken.returncode, taken.stderr))
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 0))
            holder.listen()
            other_port = holder.getsockname()[1]
            held = subprocess.run([script, "--backend-port", str(other_port), "--rooms-port",
                                   str(rooms_port)], env=env, text=True, capture_output=True,
                                  timeout=30, stdin=subprocess.DEVNULL)
            if held.returncode == 0 or "port %d is taken" % other_port not in held.stderr:
                fail("a held port: %d %s" % (held.returncode, held.stderr))

        first.quit()
        status = second.ask("status")
        if not status.get("connected"):
            fail("the services went with the first player: %s" % status)
        if not pid_alive(os.path.join(state, "backend.pid")):
            fail("the backend went with the first player")
        second.quit()
        for name in ("backend.pid", "rooms.pid"):
            if os.path.exists(os.path.join(state, name)):
                fail("the last player left %s behind" % name)
        print("two players played; the services stopped with the last")


if __name__ == "__main__":
    main()
