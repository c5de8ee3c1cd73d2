"""Running the tunebarn program from a bench script: a music folder of MP3
tracks made from a test fixture, and one run of the program offscreen in a
folder of its own (User Files, home and runtime folders)."""
import os
import signal
import subprocess
import time

from mp3frames import frame_spans

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = os.path.join(HERE, "..", "tests", "fixtures", "cbr-stereo-44k.mp3")
FRAME_SECONDS = 1152 / 44100
START_WAIT = 60  # seconds a start (or an end) may take before it counts as failed
SCAN_WAIT = 3  # seconds after the start for the first tick's scan of a few files


class BenchError(Exception):
    pass


def make_music(folder, track_seconds):
    """Artist/Album/NN Track N.mp3, one of each length in track_seconds:
    the seed's audio frames (not its Info frame) over and over."""
    with open(SEED, "rb") as f:
        data = f.read()
    frames = [data[a:b] for a, b in frame_spans(data) if b"Info" not in data[a:a + 64]]
    album = os.path.join(folder, "Artist", "Album")
    os.makedirs(album)
    for number, seconds in enumerate(track_seconds, 1):
        count = int(seconds / FRAME_SECONDS) + 1
        with open(os.path.join(album, "%02d Track %d.mp3" % (number, number)), "wb") as f:
            f.write(b"".join(frames[i % len(frames)] for i in range(count)))


def private_folder(path):
    """path made if missing, readable by its owner alone (as a runtime folder must be)."""
    os.makedirs(path, exist_ok=True)
    os.chmod(path, 0o700)
    return path


class Program:
    """One run of tunebarn on the paced null device, with base as its
    folder: "User Files", "home" and "runtime" in it; its output goes to
    NAME.txt there. It runs offscreen, or on the X display named by
    display."""

    def __init__(self, program, base, args, name, display=None):
        self.user_files = private_folder(os.path.join(base, "User Files"))
        self.output = os.path.join(base, name + ".txt")
        env = {k: v for k, v in os.environ.items() if k not in ("XDG_DATA_HOME", "XDG_CONFIG_HOME")}
        env.update(QT_QPA_PLATFORM="xcb" if display else "offscreen", TUNEBARN_AUDIO="null",
                   TUNEBARN_USER_FILES=self.user_files,
                   HOME=private_folder(os.path.join(base, "home")),
                   XDG_RUNTIME_DIR=private_folder(os.path.join(base, "runtime")))
        if display:
            env["DISPLAY"] = display
        with open(self.output, "w") as out:
            self.process = subprocess.Popen([program] + args, env=env, stdout=out, stderr=subprocess.STDOUT,
                                            stdin=subprocess.DEVNULL)

    def user_file(self, name):
        return os.path.join(self.user_files, name)

    def saved_keys(self):
        """The keys of the library it saved in Key.dbi (the first line is the version)."""
        index = self.user_file("Key.dbi")
        lines = open(index, errors="replace").read().splitlines()[1:] if os.path.exists(index) else []
        return [line.split("|")[0] for line in lines if line.strip()]

    def what_it_said(self):
        text = ""
        for title, path in (("its output", self.output), ("EventLog.txt", self.user_file("EventLog.txt"))):
            lines = open(path, errors="replace").read().splitlines() if os.path.exists(path) else []
            text += "\n%s:\n%s" % (title, "\n".join("  " + line for line in lines[-30:]) or "  (nothing)")
        return text

    def fail(self, why):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        raise BenchError("tunebarn %s%s" % (why, self.what_it_said()))

    def wait_for(self, ready, what):
        deadline = time.monotonic() + START_WAIT
        while not ready():
            if self.process.poll() is not None:
                self.fail("ended (exit code %d) before %s" % (self.process.returncode, what))
            if time.monotonic() > deadline:
                self.fail("did not get to %s within %d s" % (what, START_WAIT))
            time.sleep(0.05)

    def started(self):
        log = self.user_file("EventLog.txt")
        return os.path.exists(log) and "Tunebarn started" in open(log, errors="replace").read()

    def end(self):
        """SIGTERM: it saves and exits 0."""
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout=START_WAIT)
        except subprocess.TimeoutExpired:
            self.fail("did not end within %d s of SIGTERM" % START_WAIT)
        if code != 0:
            self.fail("ended with exit code %d after SIGTERM" % code)


def scan(program, base, count):
    """A first run with base's "Music" folder as its argument: it scans it;
    returns the keys saved in Key.dbi, which must be count."""
    run = Program(program, base, [os.path.join(base, "Music")], "scan")
    run.wait_for(run.started, "\"Tunebarn started\" in its event log")
    time.sleep(SCAN_WAIT)
    run.end()
    keys = run.saved_keys()
    if len(keys) != count:
        run.fail("saved %d keys after its scan, not %d" % (len(keys), count))
    return keys


def write_restart_playlist(user_files, keys, total):
    """A restart playlist of keys in order (total seconds long), repeat on,
    for "/R" to play."""
    with open(os.path.join(user_files, "Restart Playlist.krl"), "w", newline="") as f:
        f.write("0|%02d:%02d:%02d|%d|1|0|\r\n" % (total // 3600, total // 60 % 60, total % 60, len(keys)))
        for key in keys:
            f.write("%s|0|\r\n" % key)
