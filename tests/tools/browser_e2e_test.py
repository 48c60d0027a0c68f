#!/usr/bin/env python3
"""The browser add-in end to end, in a real headless browser.

A program folder is laid out as an install leaves it (IEToTvx, CMIETvx, the
add-in package, the reader) and CMIETvx registers the host, so the browser
finds the host manifest in the private HOME / XDG folders. The browser loads
the add-in, opens pages served from 127.0.0.1, and the add-in's toolbar
action is triggered through the browser's own automation. The reader is the
real reader with an observer that logs every portion it shows; the test waits
until it shows the selected text, and in a second case the page's text.

Chromium is driven over its DevTools protocol on a pipe, Firefox over
Marionette; both from the standard library alone. With --speed the Chromium
run also measures a 1 MB selection from the action to the first portion shown
by a running reader, against the same text handed to it as a file.

Exit 0 passed, 1 failed, 77 skipped (the browser is not installed).
"""

import argparse
import http.server
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from e2e_wait import Failure, check, wait_for

SKIP = 77
CHROMIUM_ADDIN_ID = "kckpfgjfnhgcohbenfcmgklbhchjeeof"
TOOLBAR_KEY = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{6C1F3B52-9E47-4A0D-B83C-52E9A7D41F06}"
BUTTON_TEXT = "Скорочтение из браузера"
MARKER = re.compile(rb"#&00[123]")


# ---------------------------------------------------------------- pages


SELECTION_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Выделение</title></head>
<body><h1>Не это</h1><p id="chosen">Быстрое чтение помогает понимать. Reading fast helps too.</p>
<p>И не это.</p></body></html>"""

ARTICLE_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Статья</title>
<style>p { color: #333 }</style><script>var hidden = "скрипт";</script></head>
<body><h1>Заголовок статьи</h1><p>Первый абзац текста. <a href="next.html">Дальше</a></p></body></html>"""


def big_text(first_word, size=1_000_000):
    """About `size` bytes of UTF-8 text that starts with `first_word`."""
    sentence = ("Скорочтение тренирует внимание и память, reading fast trains the eye. ")
    count = size // len(sentence.encode()) + 1
    return first_word + " " + sentence * count


class Pages:
    """A local web server on 127.0.0.1 with the test's pages."""

    def __init__(self):
        self.pages = {"/selection.html": SELECTION_PAGE, "/article.html": ARTICLE_PAGE}
        pages = self.pages

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = pages.get(self.path.split("?")[0])
                if body is None:
                    self.send_error(404)
                    return
                data = body.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server.server_port, path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# ---------------------------------------------------------------- the install


class Install:
    """A program folder with the host registered, and the reader's portion log."""

    def __init__(self, args, top):
        self.folder = os.path.join(top, "Oml", "TavrinexNew")
        os.makedirs(self.folder)
        for source, name in ((args.ietotvx, "IEToTvx"), (args.cmietvx, "CMIETvx"),
                             (args.reader, "tavrinexp"), (args.xpi, "tavrinex-addin.xpi")):
            shutil.copy2(source, os.path.join(self.folder, name))
        self.reader = os.path.join(self.folder, "tavrinexp")
        self.addin_folder = os.path.join(self.folder, "browser-addin")
        self.xpi = os.path.join(self.folder, "tavrinex-addin.xpi")
        self.data = os.path.join(os.environ["XDG_DATA_HOME"], "Velmarok", "Tavrinex")
        os.makedirs(self.data, exist_ok=True)
        self.buffer = os.path.join(self.data, "bufer.dat")
        self.log = os.path.join(top, "portions.log")
        self.started = []  # the readers this test started itself
        os.environ["TVX_PORTION_LOG"] = self.log
        tvxtool = args.tvxtool
        # The distribution's settings; reading goes on without the focus,
        # which windows on the offscreen platform do not keep.
        subprocess.run([tvxtool, "settings", os.path.join(args.dist, "tunes", "ssread.dat"),
                        "--set", "StopOnFocusLoss=0", "--out", os.path.join(self.data, "ssread.dat")],
                       check=True, stdout=subprocess.DEVNULL)
        for name, value in (("FileTvxIEExe", self.reader), ("FileTvxBufer", self.buffer)):
            subprocess.run([tvxtool, "key", name, value], check=True)
        # The toolbar-button entry as setup writes it, in the key store's format.
        store = os.path.join(os.environ["XDG_CONFIG_HOME"], "Velmarok", "registry.ini")
        with open(store, "a", encoding="utf-8") as f:
            f.write("\n[%s]\nButtonText=s:%s\nExec=s:%s\n" % (
                TOOLBAR_KEY, BUTTON_TEXT, os.path.join(self.folder, "IEToTvx")))
        status = subprocess.run([os.path.join(self.folder, "CMIETvx")]).returncode
        check(status == 0, "CMIETvx registered the host")

    def portions(self, since=0):
        """[(ns, pid, bytes)] of the portions shown after `since` (monotonic ns)."""
        result = []
        try:
            with open(self.log, encoding="ascii") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return result
        for line in lines:
            ns, pid, what = line.split(" ", 2)
            if int(ns) > since and what not in ("ready", "ended", "closed"):
                result.append((int(ns), int(pid), bytes.fromhex(what)))
        return result

    def events(self):
        """The lines of the log that are not portions: ready, ended, closed."""
        try:
            with open(self.log, encoding="ascii") as f:
                return [line for line in f.read().splitlines()
                        if line.split(" ", 2)[2] in ("ready", "ended", "closed")]
        except FileNotFoundError:
            return []

    def reader_pids(self):
        pids = set()
        try:
            with open(self.log, encoding="ascii") as f:
                for line in f.read().splitlines():
                    pids.add(int(line.split(" ", 2)[1]))
        except FileNotFoundError:
            pass
        return pids

    def start_reader(self):
        """A running reader with an empty window (a second start only brings
        a running one to the front)."""
        since = time.monotonic_ns()
        reader = subprocess.Popen([self.reader])
        self.started.append(reader)

        def ready():
            if reader.poll() is not None:
                return True  # one was running already
            with open(self.log, encoding="ascii") as f:
                return any(line.endswith(" ready") and int(line.split(" ")[0]) > since
                           for line in f.read().splitlines())
        wait_for(ready, "the reader's window")
        time.sleep(1)  # its message loop runs

    def stop_readers(self):
        """Ends the readers of the log (a reader at the end of its text waits
        with its closing message), and waits until they are gone."""
        pids = self.reader_pids()
        for pid in pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

        def gone(pid):
            try:
                with open("/proc/%d/stat" % pid) as f:
                    return f.read().split(") ", 1)[1].startswith("Z")
            except (FileNotFoundError, ProcessLookupError, IndexError):
                return True
        wait_for(lambda: all(gone(pid) for pid in pids), "the readers' end", timeout=20)


def words_of(portion):
    """The words of a portion as the reader shows them (markers dropped)."""
    return MARKER.sub(b"", portion).decode("cp1251", "replace").split()


def shown_words(install, since, expected):
    """The words shown after `since` from the first that is expected[0] on
    (a reader that was running may show a few words of its earlier text)."""
    def enough():
        words = []
        for _, _, portion in install.portions(since):
            words += words_of(portion)
        if expected[0] in words:
            words = words[words.index(expected[0]):]
            return words[:len(expected)] if len(words) >= len(expected) else None
        return None
    return wait_for(enough, "the reader showing %s" % " ".join(expected))


def first_shown(install, since, word):
    """The time (monotonic ns) at which the reader first showed `word`."""
    encoded = word.encode("cp1251")

    def found():
        for ns, _, portion in install.portions(since):
            if MARKER.sub(b"", portion).split()[:1] == [encoded]:
                return ns
        return None
    return wait_for(found, "the reader showing " + word, timeout=120)


# ---------------------------------------------------------------- Chromium


class Chromium:
    """Headless Chromium driven over its DevTools protocol on fds 3 and 4."""

    def __init__(self, top):
        program = shutil.which("chromium")
        if not program:
            raise FileNotFoundError("chromium")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # Above the standard and the two protocol descriptors, so dup2 in the
        # child never meets itself.
        child_r = os.dup2(to_browser_r, 20, inheritable=False)
        child_w = os.dup2(from_browser_w, 21, inheritable=False)

        def protocol_fds():
            os.dup2(child_r, 3)
            os.dup2(child_w, 4)

        args = [program, "--headless=new", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--remote-debugging-pipe", "--enable-unsafe-extension-debugging",
                # A loaded machine must not make the browser put pages aside.
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows",
                # The profile of the user's own Chromium, where CMIETvx put the manifest.
                "--user-data-dir=" + os.path.join(os.environ["XDG_CONFIG_HOME"], "chromium"),
                "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses root otherwise
        self.errors = open(os.path.join(top, "chromium.log"), "w")
        self.process = subprocess.Popen(args, preexec_fn=protocol_fds, close_fds=False,
                                        stdin=subprocess.DEVNULL, stdout=self.errors,
                                        stderr=self.errors)
        for fd in (to_browser_r, from_browser_w, child_r, child_w):
            os.close(fd)
        self.buffer = b""
        self.next_id = 0
        self.sessions = {}

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" in self.buffer:
                line, self.buffer = self.buffer.split(b"\0", 1)
                answer = json.loads(line)
                if answer.get("id") == self.next_id:
                    if "error" in answer:
                        raise Failure("%s: %s" % (method, answer["error"]))
                    return answer["result"]
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise Failure("Chromium closed its protocol pipe")
            self.buffer += chunk

    def session(self, target):
        if target not in self.sessions:
            self.sessions[target] = self.call("Target.attachToTarget",
                                              {"targetId": target, "flatten": True})["sessionId"]
        return self.sessions[target]

    def evaluate(self, target, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, self.session(target))
        if "exceptionDetails" in result:
            raise Failure("script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def targets(self, kind):
        return [t for t in self.call("Target.getTargets", {"filter": [{}]})["targetInfos"]
                if t["type"] == kind]

    def load_addin(self, folder):
        addin = self.call("Extensions.loadUnpacked", {"path": folder})["id"]
        check(addin == CHROMIUM_ADDIN_ID, "the add-in's fixed identifier, got " + addin)
        self.worker = wait_for(lambda: [t["targetId"] for t in self.targets("service_worker")
                                        if addin in t["url"]], "the add-in's service worker")[0]
        self.addin = addin

    def button_title(self):
        try:
            return self.evaluate(self.worker, "chrome.action.getTitle({})")
        except Failure:
            return None  # the worker is still starting

    def notifications(self):
        """The identifiers of the add-in's notifications on screen."""
        return self.evaluate(self.worker, "chrome.notifications.getAll().then(Object.keys)")

    def open(self, url):
        page = self.call("Target.createTarget", {"url": url})["targetId"]
        # A new tab is about:blank, complete, before it goes to the address.
        wait_for(lambda: self.evaluate(page, "location.href + ' ' + document.readyState")
                 == url + " complete", "page " + url)
        return page

    def evaluate_in_page(self, page, expression):
        return self.evaluate(page, expression)

    def trigger(self, page):
        url = self.evaluate(page, "location.href")
        tab = [t for t in self.targets("tab") if t["url"] == url][0]["targetId"]
        self.call("Extensions.triggerAction", {"id": self.addin, "targetId": tab})

    def close(self):
        try:
            self.call("Browser.close")
        except Failure:
            pass
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        self.errors.close()


# ---------------------------------------------------------------- Firefox


class Firefox:
    """Headless Firefox ESR driven over Marionette."""

    PREFS = {
        "marionette.port": 0,  # a free port, written to MarionetteActivePort
        "app.update.disabledForTesting": True,
        "browser.shell.checkDefaultBrowser": False,
        "datareporting.policy.dataSubmissionEnabled": False,
        "toolkit.telemetry.reportingpolicy.firstRun": False,
        "browser.startup.homepage_override.mstone": "ignore",
        "extensions.autoDisableScopes": 0,
    }

    def __init__(self, top):
        program = shutil.which("firefox-esr") or shutil.which("firefox")
        if not program:
            raise FileNotFoundError("firefox-esr")
        self.profile = os.path.join(top, "firefox-profile")
        os.makedirs(self.profile)
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in self.PREFS.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.errors = open(os.path.join(top, "firefox.log"), "w")
        # System access lets the test press the toolbar button as a user would.
        self.process = subprocess.Popen(
            [program, "--headless", "--marionette", "-remote-allow-system-access", "--no-remote",
             "--profile", self.profile, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self.errors, stderr=self.errors)
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        wait_for(lambda: os.path.exists(port_file) and open(port_file).read().strip(),
                 "Marionette's port", timeout=60)
        self.socket = socket.create_connection(("127.0.0.1", int(open(port_file).read())))
        self.buffer = b""
        self.next_id = 0
        self.receive()  # the greeting
        self.call("WebDriver:NewSession", {"capabilities": {}})

    def receive(self):
        while True:
            if b":" in self.buffer:
                length, rest = self.buffer.split(b":", 1)
                if len(rest) >= int(length):
                    self.buffer = rest[int(length):]
                    return json.loads(rest[:int(length)])
            chunk = self.socket.recv(1 << 20)
            if not chunk:
                raise Failure("Firefox closed Marionette's connection")
            self.buffer += chunk

    def call(self, command, params=None):
        self.next_id += 1
        data = json.dumps([0, self.next_id, command, params or {}]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            _, number, error, result = self.receive()
            if number == self.next_id:
                if error:
                    raise Failure("%s: %s" % (command, error.get("message", error)))
                return result

    def script(self, body, context="content"):
        self.call("Marionette:SetContext", {"value": context})
        return self.call("WebDriver:ExecuteScript", {"script": body, "args": []})["value"]

    def load_addin(self, xpi):
        self.call("Addon:Install", {"path": xpi, "temporary": True})
        self.button = "browser-addin_tavrinex_velmarok-browser-action"

    def button_title(self):
        return self.script("const b = document.getElementById(%s);"
                           "return b ? b.querySelector('toolbarbutton').getAttribute('label') : null"
                           % json.dumps(self.button), "chrome")

    def open(self, url):
        self.call("Marionette:SetContext", {"value": "content"})
        self.call("WebDriver:Navigate", {"url": url})
        return url

    def evaluate_in_page(self, page, expression):
        return self.script("return eval(arguments_expression)".replace(
            "arguments_expression", json.dumps(expression)))

    def trigger(self, page):
        # The toolbar button, pressed in the browser window.
        self.script("document.getElementById(%s).querySelector('toolbarbutton').click()"
                    % json.dumps(self.button), "chrome")

    def close(self):
        try:
            self.call("Marionette:Quit", {"flags": ["eForceQuit"]})
        except (Failure, OSError):
            pass
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.socket.close()
        self.errors.close()


# ---------------------------------------------------------------- the cases


SELECT_CHOSEN = ("getSelection().selectAllChildren(document.getElementById('chosen'));"
                 "String(getSelection())")
SELECT_NOTHING = "getSelection().removeAllRanges(); String(getSelection())"
SELECT_BODY = "getSelection().selectAllChildren(document.body); String(getSelection()).length"


def read_selection(browser, install, pages):
    page = browser.open(pages.url("/selection.html"))
    selected = browser.evaluate_in_page(page, SELECT_CHOSEN)
    check(selected.startswith("Быстрое чтение"), "the paragraph is selected")
    since = time.monotonic_ns()
    browser.trigger(page)
    expected = ["Быстрое", "чтение", "помогает", "понимать.", "Reading", "fast", "helps"]
    words = shown_words(install, since, expected)
    check(words == expected,
          "the reader shows the selection, showed %s" % words)
    print("selection: the reader showed", " ".join(words))
    install.stop_readers()


def read_page(browser, install, pages):
    page = browser.open(pages.url("/article.html"))
    browser.evaluate_in_page(page, SELECT_NOTHING)
    since = time.monotonic_ns()
    browser.trigger(page)
    expected = ["Заголовок", "статьи", "Первый", "абзац", "текста."]
    words = shown_words(install, since, expected)
    check(words == expected,
          "the reader shows the page's text, showed %s" % words)
    with open(os.path.join(install.data, "iebufer.htm"), encoding="utf-8-sig") as f:
        check('<base href="%s">' % pages.url("/article.html") in f.read(),
              "the page's work file keeps its address")
    print("page: the reader showed", " ".join(words))
    install.stop_readers()


def report_error(browser, install, pages, tvxtool):
    """A host that cannot hand over: the add-in tells the user, nothing reads."""
    subprocess.run([tvxtool, "key", "FileTvxIEExe", "/nonexistent/tavrinexp"], check=True)
    try:
        page = browser.open(pages.url("/selection.html?error"))
        browser.evaluate_in_page(page, SELECT_CHOSEN)
        since = time.monotonic_ns()
        browser.trigger(page)
        wait_for(browser.notifications, "a notification of the error")
        time.sleep(0.5)
        check(install.portions(since) == [], "no reader started")
        print("error: the add-in showed a notification")
    finally:
        subprocess.run([tvxtool, "key", "FileTvxIEExe", install.reader], check=True)


def measure_speed(browser, install, pages, rounds):
    """Action to first portion for a 1 MB selection against the same text as a file."""
    install.start_reader()
    browser_ms, file_ms = [], []
    for n in range(1, rounds + 1):
        word = "Выделение%d" % n
        pages.pages["/big.html"] = "<!doctype html><meta charset=utf-8><p>%s</p>" % big_text(word)
        page = browser.open(pages.url("/big.html?%d" % n))
        length = browser.evaluate_in_page(page, SELECT_BODY)
        check(length > 500_000, "the big page is selected")
        since = time.monotonic_ns()
        browser.trigger(page)
        browser_ms.append((first_shown(install, since, word) - since) / 1e6)

        word = "Файл%d" % n
        document = os.path.join(install.data, "..", "big%d.txt" % n)
        with open(document, "w", encoding="utf-8") as f:
            f.write(big_text(word))
        with open(install.buffer, "wb") as f:
            f.write(os.fsencode(os.path.abspath(document)))
        since = time.monotonic_ns()
        subprocess.run([install.reader, "FileNameInClipboard"], check=True)
        file_ms.append((first_shown(install, since, word) - since) / 1e6)
    b, f = statistics.median(browser_ms), statistics.median(file_ms)
    print("speed: 1 MB selection, action to first portion: %s ms (median %.0f)"
          % (" ".join("%.0f" % x for x in browser_ms), b))
    print("speed: the same text as a file, request to first portion: %s ms (median %.0f)"
          % (" ".join("%.0f" % x for x in file_ms), f))
    print("speed: ratio %.2f (goal: under 2)" % (b / f))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--browser", choices=("chromium", "firefox"), required=True)
    for name in ("ietotvx", "cmietvx", "reader", "tvxtool", "xpi", "dist"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--speed", type=int, default=0, help="rounds of the speed measurement")
    args = parser.parse_args()

    top = tempfile.mkdtemp(prefix="tvx-browser-")
    install = pages = browser = None
    try:
        install = Install(args, top)
        pages = Pages()
        try:
            browser = Chromium(top) if args.browser == "chromium" else Firefox(top)
        except FileNotFoundError as missing:
            print("skipped: %s is not installed (scripts/install-deps.sh installs it)" % missing)
            return SKIP
        browser.load_addin(install.addin_folder if args.browser == "chromium" else install.xpi)
        # The button's text comes from the toolbar-button entry, through the host.
        wait_for(lambda: browser.button_title() == BUTTON_TEXT, "the button's text from the key store")
        read_selection(browser, install, pages)
        read_page(browser, install, pages)
        if args.browser == "chromium":
            report_error(browser, install, pages, args.tvxtool)
        if args.speed:
            measure_speed(browser, install, pages, args.speed)
        print("%s: passed" % args.browser)
        return 0
    except Failure as failure:
        print("FAILED:", failure)
        if install:
            try:
                with open(install.buffer, "rb") as f:
                    print("--- the hand-over buffer file begins:", f.read(80))
            except OSError as error:
                print("--- no hand-over buffer file:", error)
            if browser and hasattr(browser, "notifications"):
                print("--- the add-in's notifications:", browser.notifications())
            for reader in install.started:
                print("--- reader", reader.pid, "exit status", reader.poll())
            print("--- the readers' events (ns pid event):", install.events())
            print("--- portions shown (ns pid words)")
            for ns, pid, portion in install.portions()[-20:]:
                print(ns, pid, " ".join(words_of(portion)))
        for log in ("chromium.log", "firefox.log"):
            path = os.path.join(top, log)
            if os.path.exists(path):
                print("--- last lines of", log)
                print("".join(open(path, errors="replace").readlines()[-20:]))
        return 1
    finally:
        if browser:
            browser.close()
        if install:
            install.stop_readers()
        if pages:
            pages.close()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
