"""Drives the real window under Xvfb and prints, per action, what the user feels.

Run by scripts/bench-window, which builds the programs and starts Xvfb; see
there. Everything is measured by the stall probe inside the program (the
environment variable MF_STALL_PROBE, src/app/stall_probe.h; built with the CMake
option of that name, as scripts/bench-window does). For each action, counted
from the input event's arrival until the window stays quiet:

- pause: the longest time the event loop did not answer;
- work: the sum of every slice of work on the window's thread (each stall of
  the probe, less the probe timer's own period), however short and however
  far apart;
- drawn: the time until the window had repainted after its last work, that is
  until the result is on the screen.

The search field's 160 ms pause before it searches is idle time, the search
after it is work.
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


QUIET_SHARE = 0.05
# Long enough for the output of everyone to be made in the render's thread
# while the window idles, and put in after.
END_QUIET_MS = 2000.0
CHAIN_GAP_MS = 300.0
TICK_MS = 1.0  # the probe's timer: a stall of d ms is d - TICK_MS of work


class Probe:
    def __init__(self, path):
        self.path = path
        self.started_ms = time.time() * 1000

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

    def changed(self, after=0):
        return [float(l.split()[1]) for l in self.lines()[after:] if l.startswith("changed ")]

    def drawn(self, after=0):
        return [float(l.split()[1]) for l in self.lines()[after:] if l.startswith("drawn ")]

    def quiet(self, quiet_ms=END_QUIET_MS, timeout=600.0):
        """Waits until the window's thread worked less than QUIET_SHARE of
        the last quiet_ms: a text going into the output box by pieces is
        many short slices, each under a frame, that together keep it busy."""
        end = time.time() + timeout
        while time.time() < end:
            now = time.time() * 1000
            busy = sum(min(d, t + d - (now - quiet_ms)) for t, d in self.stalls() if t + d > now - quiet_ms)
            if now - self.started_ms >= quiet_ms and busy < QUIET_SHARE * quiet_ms:
                return
            time.sleep(0.05)
        raise SystemExit("bench-window: the window did not settle")


class Felt:
    """What one action cost: the longest pause, the window thread's work and
    the time until its result was drawn, in milliseconds."""

    def __init__(self, pause, work, drawn):
        self.pause, self.work, self.drawn = pause, work, drawn


def busy_after(probe, mark, pause_ms=0):
    """What the first input logged past line `mark` cost (see Felt), read
    once the window has stayed quiet."""
    line = probe.wait_for("input", after=mark, timeout=20)
    t_in = float(line.split()[1])
    time.sleep((pause_ms + 300) / 1000.0)
    probe.started_ms = time.time() * 1000
    probe.quiet()
    t_end = barrier(probe)
    slices = sorted((max(t, t_in), t + d) for t, d in probe.stalls(mark) if t + d > t_in and t < t_end)
    # The output box's last change: a text made away from the window goes in
    # after the window idled meanwhile.
    changed = max((t for t in probe.changed(mark) if t_in <= t < t_end), default=t_in)
    # The action's work is the chain of slices from the input on, each within
    # CHAIN_GAP_MS of the one before, of the end of the search field's pause
    # or of the box's last change: what comes later (a cursor's blink, the
    # machine's other work) is not its work.
    kept = []
    last_end = t_in + pause_ms
    for a, b in slices:
        if a > max(last_end, changed) + CHAIN_GAP_MS:
            break
        kept.append((a, b))
        last_end = max(last_end, b)
    slices = kept
    pause = max((b - a for a, b in slices), default=0.0)
    work = sum(max(0.0, b - a - TICK_MS) for a, b in slices)
    # Drawn once the window repainted after the end of that last slice and
    # the box's last change (or the input, when it had nothing to do).
    last = max([b for a, b in slices] + [t_in, changed])
    drawn_at = [t for t in probe.drawn(mark) if last - TICK_MS <= t < t_end]
    drawn = (min(drawn_at) if drawn_at else last) - t_in
    return Felt(pause, work, drawn)


def barrier(probe):
    """Returns once the window has handled everything sent before: a stall
    is only written when it ends, so silence alone may be a window still
    busy. A Shift key is sent, and its arrival waited for; its time is
    returned."""
    mark = len(probe.lines())
    xdo("key", "shift")
    line = probe.wait_for("input", after=mark, timeout=900)
    time.sleep(0.05)  # the tick that writes the stall just ended
    return float(line.split()[1])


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


def floor_start(floor_exe, env, work):
    start_ms, proc, _, _ = timed_starts([floor_exe], env, os.path.join(work, "floor.log"))
    stop(proc)
    return start_ms


def floors(floor_exe, env, work, text_file):
    """The same widget work as each action of measure(), without the
    program's own: a key, and the bare window's box given the whole output at
    once (select everyone, a template switch), one line of it changed (one
    click), its text put on the clipboard (the copies)."""
    proc, probe, _, widgets = start([floor_exe, "--text", text_file], env, os.path.join(work, "floor.log"))
    keystroke = key(probe, FIRST_KEY)
    key(probe, "BackSpace")
    x, y, w, h = find(widgets, "QPushButton", "全選択")
    select_all = click(probe, x + w // 2, y + h // 2)
    x, y, w, h = find(widgets, "QPushButton", "一人")
    one_click = click(probe, x + w // 2, y + h // 2)
    x, y, w, h = find(widgets, "QPushButton", "全選択")
    switch = click(probe, x + w // 2, y + h // 2)
    x, y, w, h = find(widgets, "QPushButton", "テキストをコピー")
    copy = click(probe, x + w // 2, y + h // 2)
    stop(proc)
    return [keystroke, select_all, one_click, switch, copy, copy]


def output_text(folder, text_file):
    """About the output the standard template makes for everyone in the
    folder: the floors' text, of the same size and lines."""
    with open(os.path.join(folder, "data.json"), encoding="utf-8") as f:
        doc = json.load(f)
    out = []
    for p in doc["profiles"]:
        out.append(p["fullName"])
        out.append("%s: %s" % (p["platform"], p["streamUrl"]))
        if p["xUrl"]:
            out.append("X: " + p["xUrl"])
        out.extend("%s: %s" % (l["label"], l["url"]) for l in p["otherLinks"])
        out.append("")
    with open(text_file, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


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
        return start_ms, None, None
    keystroke = key(probe, FIRST_KEY, SEARCH_PAUSE_MS)
    key(probe, "BackSpace")
    x, y, w, h = find(widgets, "QPushButton", "全選択")
    select_all = click(probe, x + w // 2, y + h // 2)
    x, y, w, h = find(widgets, "ProfileCard")
    one_click = click(probe, x + 12, y + 8)
    # The next template: the chooser's list opened, one down and taken.
    x, y, w, h = find(widgets, "QComboBox")
    click(probe, x + w // 2, y + h // 2)
    key(probe, "Down")
    switch = key(probe, "Return")
    x, y, w, h = find(widgets, "QPushButton", "テキストをコピー")
    copy = click(probe, x + w // 2, y + h // 2)
    # Once more by the keyboard, after one more click: the same text twice
    # in a row is one history entry.
    x, y, w, h = find(widgets, "ProfileCard")
    click(probe, x + 12, y + 8)
    keyboard_copy = key(probe, "ctrl+shift+c")
    in_use = peak_of(proc.pid)
    stop(proc)
    return start_ms, [keystroke, select_all, one_click, switch, copy, keyboard_copy], in_use


def peak_of(pid):
    """The peak memory of a process that still runs, in MB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def peak(memory_exe, mode, folder):
    out = subprocess.run([memory_exe, mode, folder], capture_output=True, text=True, check=True).stdout.split()
    return int(out[0]) / 1024.0


ACTIONS = ("first keystroke", "select everyone", "one click, all selected", "next template",
           "copy button", "Ctrl+Shift+C")


def main():
    exe, floor_exe, memory_exe, work = sys.argv[1:5]
    sizes = [int(s) for s in sys.argv[5:]] or [0, 100, 1000, 10000, 50000]
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", MF_STALL_PROBE=os.path.join(work, "probe.log"))
    rows = []
    env_floor = dict(env, MF_STALL_PROBE=os.path.join(work, "floor.log"))
    f_start = floor_start(floor_exe, env_floor, work)
    for n in sizes:
        folder = os.path.join(work, "data-%d" % n)
        if n == 0:
            # A first start: a folder without any file, started against the bare window alone.
            mine, bare = empty_against_floor(exe, floor_exe, env, env_floor, work)
            rows.append((n, bare, mine, None, None, None))  # its own floor, by turns
            print("  measured an empty folder", file=sys.stderr, flush=True)
            continue
        if not os.path.exists(os.path.join(folder, "data.json")):
            write_folder(folder, n)
        text_file = os.path.join(work, "output-%d.txt" % n)
        output_text(folder, text_file)
        # The first parse in a fresh process, as a start makes it; the best of five processes.
        parse_ms = min(float(subprocess.run([floor_exe, "--parse", os.path.join(folder, "data.json")],
                                            capture_output=True, text=True, check=True).stdout)
                       for _ in range(5))
        # The program and its floors by turns: the floors first, then the program.
        floor = floors(floor_exe, env_floor, work, text_file)
        start_ms, felt, in_use = measure(exe, env, folder, work)
        # The output's own size: the text of everyone as the box holds it, two bytes a character.
        with open(text_file, encoding="utf-8") as f:
            text_mb = 2 * len(f.read()) / (1024.0 * 1024.0)
        mem = (peak(memory_exe, "load", folder), peak(memory_exe, "parse", folder), in_use, text_mb) \
            if os.path.exists(memory_exe) else None
        rows.append((n, parse_ms, start_ms, felt, floor, mem))
        print("  measured %d people" % n, file=sys.stderr, flush=True)

    print("start: milliseconds until the window answers, beside a bare Qt window's start plus the")
    print("bare parse of the data file; memory: peak of a load against the bare parse, and the")
    print("window's peak in use (everyone selected, after the copies) against the bare parse's")
    print("peak plus the output text's own size (target 2x).")
    print()
    print("| people | start to window | memory MB load/parse | memory MB in use/(parse + text) |")
    print("|---|---|---|---|")
    for n, floor_ms, s, _, _, mem in rows:
        if n == 0:
            print("| empty folder | %.0f (%.0f) = %.2fx | - | - |" % (s, floor_ms, s / floor_ms))
            continue
        load = "%.0f / %.0f = %.2fx" % (mem[0], mem[1], mem[0] / mem[1]) if mem else "-"
        use = "%.0f / (%.0f + %.0f) = %.2fx" % (mem[2], mem[1], mem[3], mem[2] / (mem[1] + mem[3])) if mem else "-"
        print("| %d | %.0f (%.0f + %.0f) | %s | %s |" % (n, s, f_start, floor_ms, load, use))
    print()
    print("each action: longest pause / the window thread's work / the result drawn, in ms; in")
    print("brackets the floor's, a bare window doing the same widget work with the same text")
    print()
    print("| people | " + " | ".join(ACTIONS) + " |")
    print("|---|" + "---|" * len(ACTIONS))
    for n, _, _, felt, floor, _ in rows:
        if felt is None:
            continue
        cells = ["%.0f/%.0f/%.0f (%.0f/%.0f/%.0f)" % (a.pause, a.work, a.drawn, f.pause, f.work, f.drawn)
                 for a, f in zip(felt, floor)]
        print("| %d | %s |" % (n, " | ".join(cells)))


if __name__ == "__main__":
    main()
