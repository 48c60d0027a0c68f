#!/usr/bin/env python3
"""`tvxtool read` in a real pseudo-terminal (a private tmux server): the
screen after a known number of ticks against what `tvxtool simulate`
predicts for the same settings and panel size, the keys, Latin, Cyrillic and
Hebrew on screen, the position kept for the next start, the terminal given
back after q and after SIGTERM, and the plain error without a terminal."""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

DIST = os.environ["TVX_DIST_DIR"]
TOOL = os.path.join(os.environ["TVX_PROGRAM_DIR"], "tvxtool")
KEY_STORE = os.path.join(os.environ["XDG_CONFIG_HOME"], "Velmarok", "registry.ini")

COLUMNS, ROWS = 60, 12
# Font height 16: a cell is 8×16 pixels of the measuring metrics; the last
# row is the status line.
PANEL_WIDTH, PANEL_HEIGHT = COLUMNS * 8, (ROWS - 1) * 16
SETTINGS = ["--settings", os.path.join(DIST, "tunes", "ssread.dat"),
            "--set", "Font.Height=-16", "--set", "SpeedDelay=40"]

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


work = tempfile.mkdtemp(prefix="read-terminal.")
# Each start has a server of its own: a server being killed may still hold
# its socket when the next one starts.
server = {"socket": os.path.join(work, "tmux0.sock"), "count": 0}


def tmux(*args, check=True):
    result = subprocess.run(["tmux", "-S", server["socket"], *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise RuntimeError("tmux %s: %s" % (args[0], result.stderr.strip()))
    return result.stdout


def screen():
    return tmux("capture-pane", "-p", "-t", "reader").split("\n")[:ROWS]


def panel_text(lines):
    """The panel's rows (the status line left out), blanks squeezed."""
    return " ".join(" ".join(lines[:ROWS - 1]).split())


def status_line(lines):
    return lines[ROWS - 1] if len(lines) >= ROWS else ""


def wait_for(predicate, what, timeout=30.0):
    end = time.monotonic() + timeout
    lines = []
    while time.monotonic() < end:
        lines = screen()
        if predicate(lines):
            return lines
        time.sleep(0.05)
    fail("timed out waiting for " + what + "; screen:\n" + "\n".join(lines))
    return lines


def start(document, *extra):
    """Starts the reader in a new tmux server; after it ends the shell prints
    its exit status and the terminal's modes, and waits."""
    tmux("kill-server", check=False)
    server["count"] += 1
    server["socket"] = os.path.join(work, "tmux%d.sock" % server["count"])
    inner = "echo $$ > %s; exec %s" % (
        shlex.quote(os.path.join(work, "pid")),
        " ".join(shlex.quote(a) for a in (TOOL, "read", document, *SETTINGS, *extra)))
    command = ("sh -c %s; echo EXIT=$?; stty -a | tr -s ' ;\\n' '   ' > %s; echo MODES; "
               "sleep 600") % (shlex.quote(inner), shlex.quote(os.path.join(work, "modes")))
    for stale in ("modes", "pid"):
        if os.path.exists(os.path.join(work, stale)):
            os.remove(os.path.join(work, stale))
    tmux("-f", "/dev/null", "new-session", "-d", "-s", "reader", "-x", str(COLUMNS),
         "-y", str(ROWS), command)


def reader_pid():
    end = time.monotonic() + 10
    while time.monotonic() < end:
        try:
            with open(os.path.join(work, "pid")) as f:
                return int(f.read())
        except (OSError, ValueError):
            time.sleep(0.05)
    return 0


def check_restored(name, expected_status):
    lines = wait_for(lambda l: any(x.startswith("MODES") for x in l), name + ": reader ends")
    exits = [x for x in lines if x.startswith("EXIT=")]
    if exits != ["EXIT=%d" % expected_status]:
        fail("%s: exit lines %r, expected EXIT=%d" % (name, exits, expected_status))
    with open(os.path.join(work, "modes")) as f:
        modes = f.read().split()
    for mode in ("icanon", "echo", "icrnl", "ixon"):
        if mode not in modes:
            fail("%s: the terminal is left without %s: %s" % (name, mode, " ".join(modes)))
    flags = tmux("display", "-p", "-t", "reader", "#{alternate_on} #{cursor_flag}").split()
    if flags != ["0", "1"]:
        fail("%s: alternate screen / cursor flags %r, expected 0 1" % (name, flags))


def key_store_values():
    values = {}
    try:
        with open(KEY_STORE, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.match(r"(\w+)=s:(.*)", line.strip())
                if m:
                    values[m.group(1)] = m.group(2)
    except OSError:
        pass
    return values


def simulate(document, ticks):
    out = subprocess.run(
        [TOOL, "simulate", document, *SETTINGS, "--ticks", str(ticks),
         "--width", str(PANEL_WIDTH), "--height", str(PANEL_HEIGHT)],
        check=True, capture_output=True).stdout.decode("ascii")
    draws = [line.split(" ", 2) for line in out.splitlines() if " draw " in line]
    return draws


english = os.path.join(work, "english.txt")
with open(english, "w") as f:
    f.write("Reading starts here. The second sentence follows it, with a comma. "
            "A third one ends the text.\n")

# 1. After N ticks the screen holds the portion simulate predicts for tick N.
for ticks in (30, 45):
    if os.path.exists(KEY_STORE):
        os.remove(KEY_STORE)  # no position kept from the run before
    draws = simulate(english, ticks)
    expected = " ".join(draws[-1][2].split()) if draws else ""
    start(english, "--ticks", str(ticks))
    lines = wait_for(lambda l: "Пауза" in status_line(l), "the hold after %d ticks" % ticks)
    if panel_text(lines) != expected:
        fail("after %d ticks the screen shows %r, simulate predicts %r"
             % (ticks, panel_text(lines), expected))
    if not expected:
        fail("simulate drew nothing in %d ticks" % ticks)
    tmux("send-keys", "-t", "reader", "q")
    check_restored("q after %d ticks" % ticks, 0)

# 2. Keys: → shows the next sentence at rest, + and − change the delay, space
#    reads on; Latin, Cyrillic and Hebrew come out decoded.
mixed = os.path.join(work, "mixed.txt")
with open(mixed, "w", encoding="utf-8") as f:
    f.write("Первое предложение. Слово שלום и word вместе. "
            "Третье предложение длиннее двух первых и читается дольше всех.\n")
THIRD = "Третье предложение длиннее двух первых и читается дольше всех.".split()
SLOW = ("--set", "SpeedDelay=100")
start(mixed, *SLOW, "--ticks", "2")
wait_for(lambda l: "Пауза" in status_line(l), "the hold after 2 ticks")
tmux("send-keys", "-t", "reader", "Right")
lines = wait_for(lambda l: "שלום" in panel_text(l), "the second sentence at rest")
if panel_text(lines) != "Слово שלום и word вместе.":
    fail("the second sentence shows as %r" % panel_text(lines))
if "2/" not in status_line(lines) and "3/" not in status_line(lines):
    fail("the status line does not follow the sentence: %r" % status_line(lines))
tmux("send-keys", "-t", "reader", "+", "+", "-")
wait_for(lambda l: "задержка 99" in status_line(l), "the delay 99 after + + -")
tmux("send-keys", "-t", "reader", "Left")
wait_for(lambda l: panel_text(l) == "Первое предложение.", "the first sentence after ←")
tmux("send-keys", "-t", "reader", "Right", "Space")
wait_for(lambda l: "Чтение" in status_line(l), "reading after space")
# Reading goes on in the third sentence; space holds it there.
wait_for(lambda l: panel_text(l) in THIRD, "the third sentence read")
tmux("send-keys", "-t", "reader", "Space")
lines = wait_for(lambda l: "Пауза" in status_line(l), "the pause")
if panel_text(lines) not in THIRD:
    fail("paused at %r, not in the third sentence" % panel_text(lines))
tmux("send-keys", "-t", "reader", "q")
check_restored("q while reading", 0)
kept = key_store_values()
if kept.get("LastDocument") != mixed or int(kept.get("LastPosition", "0")) <= 0:
    fail("the position is not kept: %r" % kept)

# 3. The next start on the same document continues at that sentence; a
#    changed document starts at its beginning.
start(mixed, *SLOW, "--ticks", "1")
wait_for(lambda l: "Пауза" in status_line(l), "the hold after 1 tick")
tmux("send-keys", "-t", "reader", "Space")
lines = wait_for(lambda l: panel_text(l) != "", "the first portion after resuming")
if panel_text(lines) != THIRD[0]:
    fail("resumed at %r, not at the third sentence" % panel_text(lines))
tmux("send-keys", "-t", "reader", "q")
check_restored("q after resuming", 0)
with open(mixed, "a", encoding="utf-8") as f:
    f.write("Добавлено.\n")
start(mixed, *SLOW, "--ticks", "1")
wait_for(lambda l: "Пауза" in status_line(l), "the hold after 1 tick")
tmux("send-keys", "-t", "reader", "Space")
lines = wait_for(lambda l: panel_text(l) != "", "the first portion of the changed text")
if panel_text(lines) != "Первое":
    fail("a changed document starts at %r" % panel_text(lines))
tmux("send-keys", "-t", "reader", "q")
check_restored("q on the changed text", 0)

# 4. SIGTERM: the terminal is given back, the position kept, and the reader
#    dies of the signal.
os.remove(KEY_STORE)
start(english, *SLOW)
wait_for(lambda l: "Чтение" in status_line(l), "reading")
os.kill(reader_pid(), 15)
check_restored("SIGTERM", 128 + 15)
if key_store_values().get("LastDocument") != english:
    fail("SIGTERM: the position is not kept")

# 5. The end of the text: the end message, then the reader ends by itself.
start(english, "--set", "SpeedDelay=5")
wait_for(lambda l: "окончено" in panel_text(l), "the end message")
check_restored("end of text", 0)
tmux("kill-server", check=False)

# 6. Without a terminal: a plain message, nothing drawn.
result = subprocess.run([TOOL, "read", english], stdin=subprocess.DEVNULL,
                        capture_output=True)
if result.returncode != 1 or result.stdout or "терминал" not in result.stderr.decode():
    fail("without a terminal: status %d, stdout %r, stderr %r"
         % (result.returncode, result.stdout, result.stderr))
result = subprocess.run([TOOL, "read"], capture_output=True)
if result.returncode != 2:
    fail("read without a DOCUMENT: status %d" % result.returncode)

sys.exit(1 if failures else 0)
