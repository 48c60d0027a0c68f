#!/usr/bin/env python3
"""The Writer add-in end to end, in a real headless LibreOffice.

A program folder is laid out as an install leaves it (TvxWord.so,
TvxWord.oxt, WordToTvx, the translation library) with a recording stand-in
as the reader, and the product key names them. The registration entry of
TvxWord.so installs the extension with unopkg into the user's LibreOffice
profile, which lies in the test's private HOME; a headless LibreOffice runs
on that profile (-env:UserInstallation), opens a Russian document through
UNO, selects and runs the add-in's command. The buffer file must then hold
what the intake's Unicode conversion (tvxtool unicode) gives for the
selected text, and the reader must have been started with the right word.
The unregistration entry removes the extension again.

unopkg will not install for one user when run by root, so as root the test
runs itself in a user namespace as another user (or, where that is not
allowed, as "nobody"), from copies of the programs.

With --speed it measures instead: a 1 MB selection from the command to the
buffer file written, against LibreOffice saving the same text as plain text.

Exit 0 passed, 1 failed, 77 skipped (LibreOffice is not installed).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from e2e_wait import Failure, check, wait_for

SKIP = 77
EXTENSION_ID = "org.velmarok.tavrinex.word"
COMMAND = "vnd.velmarok.tavrinex:ReadText"
PRODUCT_KEY_FILES = ("TvxWord.so", "TvxWord.oxt", "WordToTvx", "TvxTLT.so")
# The label and a message as the distribution's catalog translates them for
# an English user (the test runs with LANGUAGE=en).
LABEL = "Read the text with Tavrinex"
NO_READER = ("The Tavrinex program for reading from the word processor was not found. "
             "Install the program again.")

PARAGRAPHS = [
    "Ёжик и ёлка читают «Войну и мир» — быстро.",
    "Слово English и слово שלום в одной строке.",
    "Третий абзац не выделяется.",
]


def read_bytes(name):
    try:
        with open(name, "rb") as f:
            return f.read()
    except OSError:
        return None


# ---------------------------------------------------------------- as another user


def run_as_user(args):
    """Copies what the test runs into the private folder and runs the test
    again there as a user other than root; returns its exit status."""
    stage = os.path.join(os.environ.get("TMPDIR", "/tmp"), "stage")
    os.makedirs(os.path.join(stage, "program"))
    for name in PRODUCT_KEY_FILES:
        shutil.copy2(os.path.join(args.dist, "program", name), os.path.join(stage, "program"))
    staged = {}
    for option in ("driver", "standin", "tvxtool"):
        staged[option] = shutil.copy2(getattr(args, option), stage)
    script = shutil.copy2(os.path.abspath(__file__), stage)
    shutil.copy2(os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_wait.py"), stage)
    command = [sys.executable, script, "--dist", stage, "--driver", staged["driver"],
               "--standin", staged["standin"], "--tvxtool", staged["tvxtool"]]
    if args.speed:
        command.append("--speed")
    env = dict(os.environ, TVXTEST_WORD_AS_USER="1")
    namespace = ["unshare", "--user", "--map-user=1000", "--map-group=1000"]
    if shutil.which("unshare") and subprocess.run(namespace + ["true"],
                                               capture_output=True).returncode == 0:
        return subprocess.run(namespace + command, env=env).returncode
    # No user namespaces: "nobody" gets the private folders.
    top = os.path.dirname(os.environ["HOME"])
    for folder, _, files in os.walk(top):
        os.chown(folder, 65534, 65534)
        for f in files:
            os.chown(os.path.join(folder, f), 65534, 65534)
    return subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] +
                          command, env=env).returncode


# ---------------------------------------------------------------- the install


class Install:
    """The program folder, the product key and the reader stand-in's record."""

    def __init__(self, args):
        self.args = args
        home = os.environ["HOME"]
        self.program = os.path.join(home, "opt", "Oml", "TavrinexNew")
        os.makedirs(self.program)
        for name in PRODUCT_KEY_FILES:
            shutil.copy2(os.path.join(args.dist, "program", name), self.program)
        self.reader = shutil.copy2(args.standin, os.path.join(self.program, "tavrinexp"))
        self.started_log = os.path.join(self.program, "started.txt")
        self.data = os.path.join(os.environ["XDG_DATA_HOME"], "Velmarok", "Tavrinex")
        os.makedirs(self.data)
        self.buffer = os.path.join(self.data, "bufer.dat")
        self.key("FilePath", self.program + "/")
        self.key("FileTvxWExe", self.reader)
        self.key("FileTvxBufer", self.buffer)

    def key(self, name, value):
        subprocess.run([self.args.tvxtool, "key", name, value], check=True,
                       stdout=subprocess.DEVNULL)

    def entry(self, verb, path=None):
        env = dict(os.environ)
        if path is not None:
            env["PATH"] = path
        done = subprocess.run([self.args.driver, verb, self.program], capture_output=True,
                              text=True, env=env, timeout=180)
        return done.stdout.strip(), done.stderr

    def starts(self):
        text = read_bytes(self.started_log)
        return text.decode().splitlines() if text else []

    def wait_started(self, count):
        return wait_for(lambda: len(self.starts()) >= count and self.starts(),
                        "the reader's start number %d" % count)[count - 1]

    def listed(self):
        done = subprocess.run(["unopkg", "list"], capture_output=True, text=True, timeout=120)
        check(done.returncode == 0, "unopkg list failed: " + done.stdout + done.stderr)
        return EXTENSION_ID in done.stdout

    def intake_conversion(self, text):
        """What the intake's Unicode conversion gives for `text`."""
        source = os.path.join(os.environ["TMPDIR"], "selection.utf16")
        target = os.path.join(os.environ["TMPDIR"], "selection.marked")
        with open(source, "wb") as f:
            f.write(b"\xff\xfe" + text.encode("utf-16-le"))
        subprocess.run([self.args.tvxtool, "unicode", source, target], check=True)
        converted = read_bytes(target)
        check(converted.endswith(b"\r\n"), "the conversion ends its line")
        return converted[:-2]


# ---------------------------------------------------------------- LibreOffice


class Office:
    """A headless LibreOffice on the user's profile, driven over a pipe."""

    def __init__(self):
        import uno
        self.uno = uno
        profile = os.path.join(os.environ["XDG_CONFIG_HOME"], "libreoffice", "4")
        pipe = "tvxword%d" % os.getpid()
        self.process = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo",
             "--nodefault", "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
             "--accept=pipe,name=%s;urp;" % pipe],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)

        def connect():
            try:
                return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            except Exception:
                check(self.process.poll() is None, "LibreOffice ended at its start")
                return None

        self.context = wait_for(connect, "LibreOffice's pipe", timeout=45, step=0.1)
        self.manager = self.context.ServiceManager
        self.desktop = self.create("com.sun.star.frame.Desktop")

    def create(self, name):
        return self.manager.createInstanceWithContext(name, self.context)

    def props(self, **values):
        result = []
        for name, value in values.items():
            p = self.uno.createUnoStruct("com.sun.star.beans.PropertyValue")
            p.Name = name
            p.Value = value
            result.append(p)
        return tuple(result)

    def url(self, path):
        return self.uno.systemPathToFileUrl(path)

    def new_document(self, paragraphs):
        document = self.desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0,
                                                     self.props(Hidden=True))
        text = document.getText()
        cursor = text.createTextCursor()
        for i, paragraph in enumerate(paragraphs):
            if i:
                text.insertControlCharacter(cursor, 0, False)  # 0: PARAGRAPH_BREAK
            text.insertString(cursor, paragraph, False)
        return document

    def open(self, path):
        return self.desktop.loadComponentFromURL(self.url(path), "_blank", 0,
                                                 self.props(Hidden=True))

    def setting(self, path, name):
        access = self.create("com.sun.star.configuration.ConfigurationProvider")
        node = access.createInstanceWithArguments(
            "com.sun.star.configuration.ConfigurationAccess", self.props(nodepath=path))
        return node.getByName(name)

    def run_command(self, document):
        """Dispatches the add-in's command; (state, result) of its notification."""
        import unohelper
        from com.sun.star.frame import XDispatchResultListener

        class Listener(unohelper.Base, XDispatchResultListener):
            def __init__(self):
                self.result = None

            def dispatchFinished(self, event):
                self.result = (event.State, event.Result)

            def disposing(self, source):
                pass

        url = self.uno.createUnoStruct("com.sun.star.util.URL")
        url.Complete = COMMAND
        _, url = self.create("com.sun.star.util.URLTransformer").parseStrict(url)
        frame = document.getCurrentController().getFrame()
        dispatch = frame.queryDispatch(url, "_self", 0)
        check(dispatch is not None, "the add-in's command is not known to LibreOffice")
        listener = Listener()
        dispatch.dispatchWithNotification(url, (), listener)
        check(listener.result is not None, "the command gave no notification")
        return listener.result

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:  # the bridge goes down with the office
            pass
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def select_range(document, start_paragraph, start, end_paragraph, end):
    """Selects from character `start` of one paragraph to `end` of another."""
    text = document.getText()
    cursor = text.createTextCursor()
    cursor.gotoStart(False)
    for _ in range(start_paragraph):
        cursor.gotoNextParagraph(False)
    cursor.goRight(start, False)
    extent = text.createTextCursorByRange(cursor)
    extent.gotoStart(False)
    for _ in range(end_paragraph):
        extent.gotoNextParagraph(False)
    extent.goRight(end, False)
    cursor.gotoRange(extent, True)
    document.getCurrentController().select(cursor)
    return cursor.getString()


def select_nothing(document):
    cursor = document.getText().createTextCursor()
    cursor.gotoStart(False)
    document.getCurrentController().select(cursor)


# ---------------------------------------------------------------- the cases


def test_installed(install, office):
    toolbar = "/org.openoffice.Office.Addons/AddonUI/OfficeToolBar/%s/m1" % EXTENSION_ID
    check(office.setting(toolbar, "URL") == COMMAND, "the toolbar button runs the command")
    check(office.setting(toolbar, "Title") == LABEL,
          "the button's label: %r" % office.setting(toolbar, "Title"))
    menu = ("/org.openoffice.Office.Addons/AddonUI/OfficeMenuBarMerging/%s/s1/MenuItems/m1"
            % EXTENSION_ID)
    check(office.setting(menu, "Title") == LABEL, "the menu entry's label")
    provider = office.context.getByName(
        "/singletons/com.sun.star.deployment.PackageInformationProvider")
    folder = office.uno.fileUrlToSystemPath(provider.getPackageLocation(EXTENSION_ID))
    for picture in ("icons/button16.png", "icons/button26.png"):
        check(read_bytes(os.path.join(folder, picture)).startswith(b"\x89PNG"),
              "the button picture " + picture)
    settings = read_bytes(os.path.join(folder, "tavrinex.json")).decode()
    check(os.path.join(install.program, "WordToTvx") in settings,
          "the installed add-in names the helper: " + settings)


def test_selection(install, office, document):
    selected = select_range(document, 0, 5, 1, 21)
    check(selected == "и ёлка читают «Войну и мир» — быстро.\nСлово English и слово",
          "selected %r" % selected)
    state, result = office.run_command(document)
    check(state == 1, "the command failed: %r" % result)  # 1: SUCCESS
    check(install.wait_started(1) == "SelectTextInClipboard", "the reader's word")
    buffer = read_bytes(install.buffer)
    expected = install.intake_conversion(selected)
    check(buffer == expected, "buffer %r\n  expected %r" % (buffer, expected))
    check(b"#&001English" in buffer and b"#&002" in buffer, "the markers are there")

    # The Hebrew word alone: it keeps its own marker.
    selected = select_range(document, 1, 22, 1, 26)
    check(selected == "שלום", "selected %r" % selected)
    office.run_command(document)
    install.wait_started(2)
    check(read_bytes(install.buffer) == install.intake_conversion(selected), "the Hebrew word")


def test_several_parts(install, office, document):
    search = document.createSearchDescriptor()
    search.SearchString = "ёлка|English|שלום"
    search.SearchRegularExpression = True
    found = document.findAll(search)
    check(found.getCount() == 3, "found %d parts" % found.getCount())
    document.getCurrentController().select(found)
    selection = document.getCurrentController().getSelection()
    check(selection.getCount() == 3, "a selection of three parts")
    office.run_command(document)
    install.wait_started(3)
    expected = install.intake_conversion("ёлка\nEnglish\nשלום\n")
    check(read_bytes(install.buffer) == expected, "the parts in document order, each on a line")


def test_whole_document(install, office, document, suffix, starts):
    select_nothing(document)
    state, result = office.run_command(document)
    check(state == 1, "the command failed: %r" % result)
    check(install.wait_started(starts) == "FileNameInClipboard", "the reader's word")
    work_file = os.path.join(install.data, "wdbufer" + suffix)
    check(read_bytes(install.buffer) == work_file.encode(),
          "the buffer names the work file: %r" % read_bytes(install.buffer))
    copy = office.open(work_file)
    try:
        check(copy.getText().getString() == document.getText().getString(),
              "the work file's text equals the document's")
    finally:
        copy.close(True)


def test_refusal(install, office, document):
    before = read_bytes(install.buffer)
    install.key("FileTvxWExe", os.path.join(install.program, "no-such-reader"))
    select_range(document, 0, 0, 0, 4)
    state, result = office.run_command(document)
    install.key("FileTvxWExe", install.reader)
    check(state == 0 and result == NO_READER, "the refusal: %r %r" % (state, result))
    check(read_bytes(install.buffer) == before, "a refused hand-over writes nothing")


def run_cases(args):
    install = Install(args)
    status, errors = install.entry("register")
    check(status == "0", "DllRegisterServer gave %r %s" % (status, errors))
    check(install.listed(), "unopkg lists the extension")

    office = Office()
    try:
        test_installed(install, office)
        source = os.path.join(os.environ["HOME"], "Документ.docx")
        draft = office.new_document(PARAGRAPHS)
        draft.storeToURL(office.url(source), office.props(FilterName="MS Word 2007 XML"))
        draft.close(True)
        document = office.open(source)
        test_selection(install, office, document)
        test_several_parts(install, office, document)
        test_whole_document(install, office, document, ".docx", 4)
        unsaved = office.new_document(PARAGRAPHS[:2])
        test_whole_document(install, office, unsaved, ".odt", 5)
        test_refusal(install, office, document)
        check(len(install.starts()) == 5, "the refusal started no reader")
        document.close(True)
        unsaved.close(True)
    finally:
        office.close()

    status, errors = install.entry("unregister")
    check(status == "0", "DllUnregisterServer gave %r %s" % (status, errors))
    check(not install.listed(), "unopkg no longer lists the extension")
    status, _ = install.entry("unregister")
    check(status == "0", "removing what is not there is no error")
    status, _ = install.entry("register", path=os.path.join(os.environ["HOME"], "no-bin"))
    check(status == "1", "without unopkg: %r" % status)


def run_speed(args):
    install = Install(args)
    status, errors = install.entry("register")
    check(status == "0", "DllRegisterServer gave %r %s" % (status, errors))
    office = Office()
    try:
        sentence = "Скорочтение тренирует внимание и память, reading fast trains the eye. "
        paragraph = sentence * 20
        count = 1_000_000 // len(paragraph.encode()) + 1
        document = office.new_document([paragraph] * count)
        size = len(document.getText().getString().encode())
        plain = os.path.join(os.environ["TMPDIR"], "same.txt")
        handed, saved = [], []
        for i in range(5):
            cursor = document.getText().createTextCursor()
            cursor.gotoStart(False)
            cursor.gotoEnd(True)
            document.getCurrentController().select(cursor)
            start = time.perf_counter()
            state, result = office.run_command(document)
            handed.append(time.perf_counter() - start)
            check(state == 1, "the command failed: %r" % result)
            install.wait_started(i + 1)
            start = time.perf_counter()
            document.storeToURL(office.url(plain), office.props(
                FilterName="Text (encoded)", FilterOptions="UTF8,LF,,,"))
            saved.append(time.perf_counter() - start)
        # Its parts, for information: LibreOffice giving the selected text
        # (here over the pipe, so a little more than the add-in's own call),
        # and the helper's conversion, write and start on its own.
        text = document.getText().getString()
        units = text.encode("utf-16-le", "surrogatepass")
        fetched, helped = [], []
        for i in range(5):
            start = time.perf_counter()
            document.getCurrentController().getSelection().getByIndex(0).getString()
            fetched.append(time.perf_counter() - start)
            start = time.perf_counter()
            subprocess.run([os.path.join(install.program, "WordToTvx"), "--text"], input=units,
                           check=True)
            helped.append(time.perf_counter() - start)
        h, s = statistics.median(handed), statistics.median(saved)
        print("selection of %d bytes (UTF-8), median of 5" % size)
        print("command to buffer file written: %.3f s" % h)
        print("LibreOffice saving it as plain text: %.3f s" % s)
        print("ratio: %.2f (goal: at most 2)" % (h / s))
        print("  of which LibreOffice giving the text: about %.3f s, WordToTvx: %.3f s"
              % (statistics.median(fetched), statistics.median(helped)))
        document.close(True)
        check(h <= 2 * s, "the goal is missed")
    finally:
        office.close()
    install.entry("unregister")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--tvxtool", required=True)
    parser.add_argument("--speed", action="store_true")
    args = parser.parse_args()
    if not shutil.which("soffice") or not shutil.which("unopkg"):
        print("skipped: LibreOffice is not installed (no soffice or unopkg on PATH)")
        return SKIP
    if os.geteuid() == 0 and not os.environ.get("TVXTEST_WORD_AS_USER"):
        return run_as_user(args)
    os.environ["LANGUAGE"] = "en"
    try:
        import uno  # noqa: F401  (the bridge of LibreOffice's Python)
    except ImportError:
        print("failed: the Python bridge of LibreOffice (python3-uno) is missing")
        return 1
    try:
        (run_speed if args.speed else run_cases)(args)
    except Failure as failure:
        print("failed:", failure)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
