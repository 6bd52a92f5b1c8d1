"""Drives the real window under Xvfb and prints how long it stops answering.

Run by scripts/bench-window, which builds the programs and starts Xvfb; see
there. Everything is measured by the stall probe inside the program (the
environment variable MF_STALL_PROBE, src/app/stall_probe.h; built with the CMake
option of that name, as scripts/bench-window does): for each action
the milliseconds during which the event loop did not answer, counted from the
input event's arrival until the window stays quiet, so the search field's
160 ms pause before it searches is not counted, the search after it is.
"""
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

FAMILY = [("山田", "やまだ", "ヤマダ"), ("佐藤", "さとう", "サトウ"), ("鈴木", "すずき", "スズキ"),
          ("高橋", "たかはし", "タカハシ"), ("田中", "たなか", "タナカ"), ("伊藤", "いとう", "イトウ"),
          ("渡辺", "わたなべ", "ワタナベ"), ("中村", "なかむら", "ナカムラ"), ("小林", "こばやし", "コバヤシ"),
          ("加藤", "かとう", "カトウ"), ("吉田", "よしだ", "ヨシダ"), ("山本", "やまもと", "ヤマモト"),
          ("星野", "ほしの", "ホシノ"), ("月城", "つきしろ", "ツキシロ"), ("桜井", "さくらい", "サクライ"),
          ("白石", "しらいし", "シライシ")]
GIVEN = [("太郎", "たろう", "タロウ"), ("花子", "はなこ", "ハナコ"), ("ひかり", "ひかり", "ヒカリ"),
         ("そら", "そら", "ソラ"), ("みなと", "みなと", "ミナト"), ("こはる", "こはる", "コハル"),
         ("れん", "れん", "レン"), ("ゆい", "ゆい", "ユイ"), ("翔", "しょう", "ショウ"),
         ("美咲", "みさき", "ミサキ"), ("蓮", "れん", "レン"), ("陽菜", "ひな", "ヒナ")]
ROMA = ["yamada", "sato", "suzuki", "takahashi", "tanaka", "ito", "watanabe", "nakamura",
        "kobayashi", "kato", "yoshida", "yamamoto", "hoshino", "tsukishiro", "sakurai", "shiraishi"]
PLATFORMS = [("YouTube", "https://www.youtube.com/@{}"), ("Twitch", "https://www.twitch.tv/{}"),
             ("ニコニコ生放送", "https://live.nicovideo.jp/watch/user/{}"),
             ("ツイキャス", "https://twitcasting.tv/{}")]
LINKS = [("BOOTH", "https://{}.booth.pm/"), ("note", "https://note.com/{}"),
         ("ブログ", "https://blog.example.jp/{}"), ("FANBOX", "https://{}.fanbox.cc/"),
         ("Instagram", "https://www.instagram.com/{}/"), ("lit.link", "https://lit.link/{}")]


def people(n, seed=7):
    """Realistic people: names in kanji, hiragana or katakana with a space
    between family and given name, a kana nickname for most, one to four
    further links, and about one in fifty a second record of someone."""
    rng = random.Random(seed)
    out = []
    for i in range(n):
        if out and rng.random() < 0.02:
            twin = dict(rng.choice(out))
            twin["id"] = "p%07d" % i
            if rng.random() < 0.5:
                twin["nickname"] = ""
            out.append(twin)
            continue
        f = rng.randrange(len(FAMILY))
        g = rng.randrange(len(GIVEN))
        form = rng.choices([0, 1, 2], weights=[6, 3, 1])[0]
        handle = "%s%d" % (ROMA[f], i)
        plat, url = rng.choice(PLATFORMS)
        links = []
        for k in range(rng.randint(1, 4)):
            label, lurl = LINKS[(i + k) % len(LINKS)]
            links.append({"label": label, "url": lurl.format(handle)})
        out.append({
            "id": "p%07d" % i,
            "fullName": FAMILY[f][form] + ("　" if form == 0 else " ") + GIVEN[g][form] + ("" if i % 3 else str(i % 97)),
            "nickname": GIVEN[g][rng.choice([1, 2])] + str(i % 50) if rng.random() < 0.8 else "",
            "platform": plat,
            "streamUrl": url.format(handle),
            "xUrl": "https://x.com/" + handle if rng.random() < 0.7 else "",
            "otherLinks": links,
        })
    return out


def write_folder(folder, n):
    os.makedirs(folder, exist_ok=True)
    doc = {"schema": 1, "app": "ミルフォナ", "savedAt": "2026-01-01T00:00:00", "profiles": people(n),
           "groups": [], "templates": [], "settings": {"sortMode": "name"}, "history": []}
    with open(os.path.join(folder, "data.json"), "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=2)


class Probe:
    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for(self, word, after=0, timeout=300.0):
        end = time.time() + timeout
        while time.time() < end:
            for line in self.lines()[after:]:
                if line.startswith(word + " "):
                    return line
            time.sleep(0.02)
        raise SystemExit("bench-window: no '%s' from the window within %.0f s" % (word, timeout))

    def stalls(self, after=0):
        out = []
        for line in self.lines()[after:]:
            p = line.split()
            if p and p[0] == "stall":
                out.append((float(p[1]), float(p[2])))
        return out

    def quiet(self, quiet_ms=800, timeout=600.0):
        """Waits until no stall longer than NOISE_MS has ended for quiet_ms.
        Short stalls come from other work on the machine and are ignored
        here (but counted within a chain of busy time, see busy_after)."""
        end = time.time() + timeout
        while time.time() < end:
            ends = [t + d for t, d in self.stalls() if d > NOISE_MS]
            last = max(ends) if ends else 0
            if time.time() * 1000 - last >= quiet_ms:
                return
            time.sleep(0.05)
        raise SystemExit("bench-window: the window did not settle")


NOISE_MS = 15.0
GAP_MS = 50.0


def busy_after(probe, mark, pause_ms=0):
    """The milliseconds during which the window did not answer after the
    first input logged past line `mark`: the chain of stalls from the input
    on, each starting within GAP_MS of the previous one's end or of the end
    of `pause_ms` after the input (the search field's pause). A longer gap
    ends it."""
    line = probe.wait_for("input", after=mark, timeout=20)
    t_in = float(line.split()[1])
    time.sleep((pause_ms + 300) / 1000.0)
    barrier(probe)
    probe.quiet()
    barrier(probe)
    total = 0.0
    last_end = t_in
    for t, d in sorted(probe.stalls(mark)):
        if t + d <= t_in:
            continue
        if t > max(last_end, t_in + pause_ms) + GAP_MS:
            break
        total += d
        last_end = max(last_end, t + d)
    return total


def barrier(probe):
    """Returns once the window has handled everything sent before: a stall
    is only written when it ends, so silence alone may be a window still
    busy. A Shift key is sent, and its arrival waited for."""
    mark = len(probe.lines())
    xdo("key", "shift")
    probe.wait_for("input", after=mark, timeout=900)
    time.sleep(0.05)  # the tick that writes the stall just ended


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def window_of(pid):
    for _ in range(200):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                           text=True)
        ids = r.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.05)
    raise SystemExit("bench-window: no window of process %d" % pid)


def start(cmd, env, probe_path):
    # The X server takes a moment to let go of a window that just closed; a
    # start at once after another would wait for it.
    time.sleep(0.5)
    if os.path.exists(probe_path):
        os.remove(probe_path)
    probe = Probe(probe_path)
    t0 = time.time() * 1000
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ready = float(probe.wait_for("ready").split()[1])
    probe.quiet()
    widgets = []
    for l in probe.lines():
        p = l.split(" ", 7)
        if p[0] == "widget":
            widgets.append((int(p[2]), int(p[3]), int(p[4]), int(p[5]), p[6], p[7] if len(p) > 7 else ""))
    wid = window_of(proc.pid)
    xdo("windowfocus", "--sync", wid)
    return proc, probe, ready - t0, widgets


def find(widgets, cls_end, text=None):
    for x, y, w, h, cls, t in widgets:
        if cls.endswith(cls_end) and (text is None or t == text):
            return x, y, w, h
    raise SystemExit("bench-window: no %s %s on the window" % (cls_end, text or ""))


def click(probe, x, y):
    mark = len(probe.lines())
    xdo("mousemove", str(x), str(y), "click", "1")
    return busy_after(probe, mark)


def key(probe, name, pause_ms=0):
    mark = len(probe.lines())
    xdo("key", "--delay", "0", name)
    return busy_after(probe, mark, pause_ms)


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


# A start is timed this many times, the window's and the floor's alike, and
# the median taken: one start alone varies by several milliseconds.
START_RUNS = 5


def timed_starts(cmd, env, probe_path, before_each=lambda: None):
    """The median of START_RUNS starts, and the last run, still going, with
    its probe and widgets."""
    starts = []
    for n in range(START_RUNS):
        if n:
            stop(proc)
        before_each()
        proc, probe, start_ms, widgets = start(cmd, env, probe_path)
        starts.append(start_ms)
    return statistics.median(starts), proc, probe, widgets


# The empty folder's start is set against the bare window's by turns, one
# start of each in every round, so that a machine that gets slower or faster
# over the minutes of a run moves both alike; the medians of the rounds.
EMPTY_ROUNDS = 9


def empty_against_floor(exe, floor_exe, env, env_floor, work):
    run = os.path.join(work, "run")
    env = dict(env, COLLAB_DATA_DIR=run)
    mine, bare = [], []
    for _ in range(EMPTY_ROUNDS):
        proc, _, start_ms, _ = start([floor_exe], env_floor, os.path.join(work, "floor.log"))
        stop(proc)
        bare.append(start_ms)
        shutil.rmtree(run, ignore_errors=True)
        os.makedirs(run)
        proc, _, start_ms, _ = start([exe], env, os.path.join(work, "probe.log"))
        stop(proc)
        mine.append(start_ms)
    return statistics.median(mine), statistics.median(bare)


def floors(floor_exe, env, work):
    start_ms, proc, probe, widgets = timed_starts([floor_exe], env, os.path.join(work, "floor.log"))
    keystroke = key(probe, FIRST_KEY)
    x, y, w, h = find(widgets, "QPushButton")
    click_ms = click(probe, x + w // 2, y + h // 2)
    stop(proc)
    return start_ms, keystroke, click_ms


# The first keystroke: a digit, in two of three generated names (the keys of
# kana and kanji need an input method, which Xvfb does not have).
FIRST_KEY = "1"
SEARCH_PAUSE_MS = 160  # the search field waits this long after a key


def measure(exe, env, folder, work):
    run = os.path.join(work, "run")
    env = dict(env, COLLAB_DATA_DIR=run)

    def fresh_copy():
        shutil.rmtree(run, ignore_errors=True)
        shutil.copytree(folder, run)

    start_ms, proc, probe, widgets = timed_starts([exe], env, os.path.join(work, "probe.log"), fresh_copy)
    if not os.path.exists(os.path.join(folder, "data.json")):
        stop(proc)  # an empty folder: nobody to search for, select or copy
        return start_ms, None, None, None, None
    keystroke = key(probe, FIRST_KEY, SEARCH_PAUSE_MS)
    key(probe, "BackSpace")
    x, y, w, h = find(widgets, "QPushButton", "全選択")
    select_all = click(probe, x + w // 2, y + h // 2)
    x, y, w, h = find(widgets, "ProfileCard")
    one_click = click(probe, x + 12, y + 8)
    x, y, w, h = find(widgets, "QPushButton", "テキストをコピー")
    copy = click(probe, x + w // 2, y + h // 2)
    stop(proc)
    return start_ms, keystroke, select_all, one_click, copy


def peak(memory_exe, mode, folder):
    out = subprocess.run([memory_exe, mode, folder], capture_output=True, text=True, check=True).stdout.split()
    return int(out[0]) / 1024.0


def main():
    exe, floor_exe, memory_exe, work = sys.argv[1:5]
    sizes = [int(s) for s in sys.argv[5:]] or [0, 100, 1000, 10000, 50000]
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", MF_STALL_PROBE=os.path.join(work, "probe.log"))
    rows = []
    env_floor = dict(env, MF_STALL_PROBE=os.path.join(work, "floor.log"))
    f_start, f_key, f_click = floors(floor_exe, env_floor, work)
    for n in sizes:
        folder = os.path.join(work, "data-%d" % n)
        if n == 0:
            # A first start: a folder without any file, started against the bare window alone.
            mine, bare = empty_against_floor(exe, floor_exe, env, env_floor, work)
            rows.append((n, bare, (mine, None, None, None, None), None))  # its own floor, by turns
            print("  measured an empty folder", file=sys.stderr, flush=True)
            continue
        if not os.path.exists(os.path.join(folder, "data.json")):
            write_folder(folder, n)
        # The first parse in a fresh process, as a start makes it; the best of five processes.
        parse_ms = min(float(subprocess.run([floor_exe, "--parse", os.path.join(folder, "data.json")],
                                            capture_output=True, text=True, check=True).stdout)
                       for _ in range(5))
        m = measure(exe, env, folder, work)
        mem = (peak(memory_exe, "load", folder), peak(memory_exe, "parse", folder)) \
            if os.path.exists(memory_exe) else None
        rows.append((n, parse_ms, m, mem))
        print("  measured %d people" % n, file=sys.stderr, flush=True)

    print("milliseconds during which the window does not answer (floor in brackets);")
    print("floors: a bare Qt window with one line of Japanese (start, a key, a click), plus the bare")
    print("parse of the data file for the start; memory: peak of a load against the bare parse")
    print()
    head = ("people", "start to window", "first keystroke", "select everyone", "one click, all selected",
            "copy", "memory MB load/parse")
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    # The second of a row: the bare window's start measured by turns with an
    # empty folder's, else the parse of the row's data file.
    for n, floor_ms, (s, k, a, c, cp), mem in rows:
        if n == 0:
            print("| empty folder | %.0f (%.0f) = %.2fx |%s" % (s, floor_ms, s / floor_ms, " - |" * (len(head) - 2)))
            continue
        cells = [
            "%d" % n,
            "%.0f (%.0f + %.0f)" % (s, f_start, floor_ms),
            "%.0f (%.0f)" % (k, f_key),
            "%.0f (%.0f)" % (a, f_click),
            "%.0f (%.0f)" % (c, f_click),
            "%.0f (%.0f)" % (cp, f_click),
            "%.0f / %.0f = %.2fx" % (mem[0], mem[1], mem[0] / mem[1]) if mem else "-",
        ]
        print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
