"""Starts the Windows program and its floors under Wine, by turns, and prints
how long each start takes.

Run by scripts/bench-windows-start, which builds the programs, makes the Wine
prefix and gives a virtual X display; see there.

  window   process start to the first frame of the window on the screen: the
           "ready" stamp of the stall probe (src/app/stall_probe.h), the same
           probe in the program and in the floor window, with an empty data
           folder of its own for every start of the program
  --check  process start to its end: Mirufona.exe --check against the bare
           window with one line of Japanese drawn once on the offscreen
           platform (tools/bare_window.cpp), both with the fonts folder that
           --check takes on Windows

Each round starts both once, the order changing from round to round, so a
machine that gets slower or faster over the minutes moves both alike. One
round first is not counted (the first starts read the libraries from disk).
"""
import os
import shutil
import statistics
import subprocess
import sys
import time


def win_path(path):
    """The Windows form of a Unix path, through the prefix's drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_ready(log, proc, timeout):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with open(log, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("ready "):
                        return float(line.split()[1])
        except FileNotFoundError:
            pass
        if proc.poll() is not None:
            raise SystemExit("bench-windows-start: %s ended (%d) before its first frame" % (proc.args[-1],
                                                                                          proc.returncode))
        time.sleep(0.005)
    raise SystemExit("bench-windows-start: no first frame of %s within %.0f s" % (proc.args[-1], timeout))


def visible(title):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], capture_output=True, text=True)
    return bool(r.stdout.split())


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def settle():
    # The X server and Wine's desktop let go of a window that just closed in
    # a moment; a start at once after another would wait for them.
    time.sleep(1.0)


class Starts:
    def __init__(self, run, work):
        self.run = run
        self.work = work
        self.n = 0

    def fresh_folder(self):
        self.n += 1
        folder = os.path.join(self.work, "data-%d" % self.n)
        os.makedirs(folder)
        return folder

    def window(self, exe, title, env):
        """Milliseconds from process start to the first frame on the screen."""
        settle()
        self.n += 1
        log = os.path.join(self.work, "probe-%d.log" % self.n)
        env = dict(env, MF_STALL_PROBE=win_path(log), COLLAB_DATA_DIR=win_path(self.fresh_folder()))
        t0 = time.time() * 1000
        proc = subprocess.Popen([self.run, exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            ready = wait_ready(log, proc, 120)
            # The stamp is the program's own; the window is looked for on the
            # display too, once, outside the time.
            for _ in range(100):
                if visible(title):
                    break
                time.sleep(0.05)
            else:
                raise SystemExit("bench-windows-start: no visible window named %s" % title)
        finally:
            stop(proc)
        return ready - t0

    def process(self, cmd, env, expect=None):
        """Milliseconds from process start to its end."""
        settle()
        env = dict(env, COLLAB_DATA_DIR=win_path(self.fresh_folder()))
        # Into a file, not a pipe: a process that Wine starts beside the
        # program (its desktop) would hold a pipe open after the program's end.
        out_path = os.path.join(self.work, "out-%d.txt" % self.n)
        with open(out_path, "wb") as out:
            t0 = time.time()
            r = subprocess.run([self.run, *cmd], env=env, stdout=out, stderr=subprocess.STDOUT)
            ms = (time.time() - t0) * 1000
        with open(out_path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if r.returncode != 0 or (expect and expect not in text):
            raise SystemExit("bench-windows-start: %s ended with %d: %s" % (" ".join(cmd), r.returncode, text))
        return ms


def by_turns(rounds, mine, floor):
    """The two measured in turn, the order changing each round; the first
    round is not counted."""
    a, b = [], []
    for i in range(rounds + 1):
        if i % 2:
            x, y = mine(), floor()
        else:
            y, x = floor(), mine()
        if i:
            a.append(x)
            b.append(y)
        print("  round %d: %.0f / %.0f ms%s" % (i, x, y, "" if i else " (not counted)"), file=sys.stderr,
              flush=True)
    return a, b


def row(name, a, b):
    pairs = sorted(x / y for x, y in zip(a, b))
    return ("| %s | %.0f (%.0f–%.0f) | %.0f (%.0f–%.0f) | %.2fx | %.2fx (%.2f–%.2f) |" %
            (name, statistics.median(a), min(a), max(a), statistics.median(b), min(b), max(b),
             statistics.median(a) / statistics.median(b), statistics.median(pairs), pairs[0], pairs[-1]))


def main():
    run, exe, floor_window, bare_window, work, rounds = sys.argv[1:7]
    rounds = int(rounds)
    starts = Starts(run, work)
    env = dict(os.environ)
    for k in ("QT_QPA_PLATFORM", "QT_QPA_FONTDIR", "MF_STALL_PROBE", "COLLAB_DATA_DIR"):
        env.pop(k, None)

    # Wine's desktop closes a moment after the last program on it ends, and
    # the next start would wait for a new one; on Windows the shell is always
    # there. A bare window on the offscreen platform, idle, keeps it up.
    keeper = subprocess.Popen([run, floor_window], env=dict(env, QT_QPA_PLATFORM="offscreen"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        measure(starts, exe, floor_window, bare_window, env, rounds)
    finally:
        stop(keeper)


def measure(starts, exe, floor_window, bare_window, env, rounds):
    env_window = dict(env, QT_QPA_PLATFORM="windows")
    # What --check chooses for itself when nothing is set, given to both.
    env_check = dict(env, QT_QPA_PLATFORM="offscreen", QT_QPA_FONTDIR="C:\\windows\\Fonts")
    time.sleep(2)
    print("window: %s against %s" % (os.path.basename(exe), os.path.basename(floor_window)), file=sys.stderr)
    win_a, win_b = by_turns(rounds, lambda: starts.window(exe, "^ミルフォナ", env_window),
                            lambda: starts.window(floor_window, "^floor$", env_window))
    print("--check: %s --check against %s --text" % (os.path.basename(exe), os.path.basename(bare_window)),
          file=sys.stderr)
    chk_a, chk_b = by_turns(rounds, lambda: starts.process([exe, "--check"], env_check, "起動できました"),
                            lambda: starts.process([bare_window, "--text"], env_check))

    print()
    print("Start under Wine, milliseconds: median (min–max) of %d rounds by turns" % rounds)
    print()
    print("| start | program | floor | ratio of medians | ratio pair by pair, median (min–max) |")
    print("|---|---|---|---|---|")
    print(row("window, process start to first frame", win_a, win_b))
    print(row("--check, process start to end", chk_a, chk_b))


if __name__ == "__main__":
    main()
