# The Writer add-in's command "vnd.velmarok.tavrinex:ReadText": hands the
# selected text, or the whole document, to the Tavrinex reader.
#
# The add-in itself converts nothing and reads no key store. It runs our
# program WordToTvx (named in tavrinex.json, which registration writes into
# the installed copy of the extension) with an argument list, never a shell:
#   WordToTvx --text               the selection as UTF-16LE on standard input
#   WordToTvx --work-file SUFFIX   prints the data folder's work file name
#   WordToTvx --document FILE      hands FILE over
# WordToTvx reads the product key, converts the text, writes the hand-over
# buffer file and starts the reader. When it refuses, its message (one line
# on standard error) is shown in a message box.
#
# The command also answers dispatchWithNotification: SUCCESS, or FAILURE with
# the message as the result.

import functools
import json
import os
import subprocess

import uno
import unohelper
from com.sun.star.frame import XDispatch, XDispatchProvider, XNotifyingDispatch
from com.sun.star.lang import IllegalArgumentException, XInitialization, XServiceInfo

IMPLEMENTATION = "org.velmarok.tavrinex.word.Handler"
PROTOCOL = "vnd.velmarok.tavrinex:"
COMMAND = "ReadText"
HELPER_TIMEOUT = 120  # seconds; the helper's work is a file write and a start

# Texts used before the helper can speak; registration writes their
# translations into tavrinex.json.
DEFAULT_TEXTS = {
    "caption": "Tavrinex",
    "notInstalled": "Программа Tavrinex не найдена. Установите программу заново.",
    "failed": "Не удалось передать текст программе Tavrinex.",
}

# The document's own formats that the reader takes, by the file's suffix.
OWN_FORMATS = (".odt", ".doc", ".docx", ".rtf", ".txt", ".htm", ".html")
NEW_DOCUMENT = (".odt", "writer8")


class HandOverError(Exception):
    pass


def load_settings():
    settings = {"helper": "", "texts": dict(DEFAULT_TEXTS)}
    name = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tavrinex.json")
    try:
        with open(name, encoding="utf-8") as f:
            data = json.load(f)
        settings["helper"] = str(data.get("helper", ""))
        for key, value in dict(data.get("texts", {})).items():
            if key in settings["texts"] and isinstance(value, str) and value:
                settings["texts"][key] = value
    except (OSError, ValueError, AttributeError, TypeError):
        pass
    return settings


def run_helper(settings, arguments, data=b""):
    """The helper's standard output; HandOverError with its message."""
    helper = settings["helper"]
    texts = settings["texts"]
    if not helper or not os.path.isabs(helper) or not os.access(helper, os.X_OK):
        raise HandOverError(texts["notInstalled"])
    try:
        done = subprocess.run([helper] + arguments, input=data, capture_output=True,
                              timeout=HELPER_TIMEOUT, check=False)
    except (OSError, subprocess.SubprocessError):
        raise HandOverError(texts["failed"])
    if done.returncode != 0:
        message = done.stderr.decode("utf-8", "replace").strip()
        raise HandOverError(message or texts["failed"])
    return done.stdout.decode("utf-8", "surrogateescape")


def document_order(ranges):
    """Ranges of one text sorted by their starts; others keep their order."""
    def compare(a, b):
        try:
            # compareRegionStarts: 1 when a starts before b, -1 when after.
            return -a.getText().compareRegionStarts(a, b)
        except (IllegalArgumentException, AttributeError):
            return 0

    first = ranges[0].getText()
    if all(r.getText() == first for r in ranges):
        return sorted(ranges, key=functools.cmp_to_key(compare))
    return ranges


def table_cells(controller, cursor):
    """The texts of the cells of a selected cell range, row by row."""
    table = controller.getViewCursor().TextTable
    if table is None:
        return []
    cells = table.getCellRangeByName(cursor.getRangeName())
    rows = cells.getRows().getCount()
    columns = cells.getColumns().getCount()
    return [cells.getCellByPosition(c, r).getString()
            for r in range(rows) for c in range(columns)]


def selected_text(controller):
    """The selected text, or None when nothing is selected. Several parts
    come in document order, each ended by a line break."""
    selection = controller.getSelection()
    if selection is None:
        return None
    if selection.supportsService("com.sun.star.text.TextRanges"):
        ranges = [selection.getByIndex(i) for i in range(selection.getCount())]
        ranges = [r for r in ranges if r.getString()]
        if not ranges:
            return None
        if len(ranges) == 1:
            return ranges[0].getString()
        return "".join(r.getString() + "\n" for r in document_order(ranges))
    if selection.supportsService("com.sun.star.text.TextTableCursor"):
        parts = table_cells(controller, selection)
        return "".join(p + "\n" for p in parts) if any(parts) else None
    return None  # a picture, a shape: the whole document


def own_format(document):
    """(suffix, filter name, filter options) of the copy of the document."""
    location = document.getLocation()
    arguments = {p.Name: p.Value for p in document.getArgs()}
    suffix = os.path.splitext(location)[1].lower() if location else ""
    name = arguments.get("FilterName", "")
    if suffix in OWN_FORMATS and name:
        return suffix, name, arguments.get("FilterOptions", "")
    return NEW_DOCUMENT + ("",)


def property_value(name, value):
    p = uno.createUnoStruct("com.sun.star.beans.PropertyValue")
    p.Name = name
    p.Value = value
    return p


def hand_document(settings, document):
    suffix, filter_name, options = own_format(document)
    work_file = run_helper(settings, ["--work-file", suffix]).rstrip("\n")
    if not work_file:
        raise HandOverError(settings["texts"]["failed"])
    store = [property_value("FilterName", filter_name), property_value("Overwrite", True)]
    if options:
        store.append(property_value("FilterOptions", options))
    try:
        document.storeToURL(uno.systemPathToFileUrl(work_file), tuple(store))
    except Exception:  # an IOException of the filter, a refused folder
        raise HandOverError(settings["texts"]["failed"])
    run_helper(settings, ["--document", work_file])


def read_text(frame):
    """Hands the selection or the document over; the error message or None."""
    settings = load_settings()
    try:
        controller = frame.getController()
        text = selected_text(controller)
        if text is not None:
            run_helper(settings, ["--text"], text.encode("utf-16-le", "surrogatepass"))
        else:
            hand_document(settings, controller.getModel())
    except HandOverError as error:
        return str(error)
    return None


def show_message(frame, caption, text):
    try:
        from com.sun.star.awt.MessageBoxType import WARNINGBOX
        window = frame.getContainerWindow()
        toolkit = window.getToolkit()
        box = toolkit.createMessageBox(window, WARNINGBOX, 1, caption, text)  # 1: OK button
        box.execute()
        box.dispose()
    except Exception:  # no window (a headless office): the message stays unseen
        pass


class Handler(unohelper.Base, XInitialization, XDispatchProvider, XNotifyingDispatch,
              XServiceInfo):
    def __init__(self, context, *arguments):
        self.context = context
        self.frame = None

    # XInitialization: the frame comes first.
    def initialize(self, arguments):
        if arguments:
            self.frame = arguments[0]

    # XDispatchProvider
    def queryDispatch(self, url, target, flags):
        if url.Protocol == PROTOCOL and url.Path == COMMAND:
            return self
        return None

    def queryDispatches(self, requests):
        return tuple(self.queryDispatch(r.FeatureURL, r.FrameName, r.SearchFlags)
                     for r in requests)

    # XDispatch
    def dispatch(self, url, arguments):
        self.dispatchWithNotification(url, arguments, None)

    def dispatchWithNotification(self, url, arguments, listener):
        from com.sun.star.frame.DispatchResultState import FAILURE, SUCCESS
        message = read_text(self.frame) if self.frame is not None else None
        if message:
            show_message(self.frame, load_settings()["texts"]["caption"], message)
        if listener is not None:
            event = uno.createUnoStruct("com.sun.star.frame.DispatchResultEvent")
            event.Source = self
            event.State = FAILURE if message else SUCCESS
            event.Result = message or ""
            listener.dispatchFinished(event)

    def addStatusListener(self, listener, url):
        pass

    def removeStatusListener(self, listener, url):
        pass

    # XServiceInfo
    def getImplementationName(self):
        return IMPLEMENTATION

    def supportsService(self, name):
        return name == "com.sun.star.frame.ProtocolHandler"

    def getSupportedServiceNames(self):
        return ("com.sun.star.frame.ProtocolHandler",)


g_ImplementationHelper = unohelper.ImplementationHelper()
g_ImplementationHelper.addImplementation(Handler, IMPLEMENTATION,
                                         ("com.sun.star.frame.ProtocolHandler",))
