"""Selenium's WebDriver face over WebDriver BiDi, for a browser that speaks
BiDi and has no classic driver at hand (Debian's firefox-esr, which has no
geckodriver beside it).

BidiDriver takes the classic commands that Selenium's WebDriver,
WebElement, ActionChains and Select send, and carries each out with BiDi's
own: an element is its BiDi shared id, a script runs as script.callFunction,
pointer and keys go through input.performActions. Where classic WebDriver
itself simulates rather than inputs (choosing an option, clearing a field),
this does the same in the page, as the classic specification says.
"""
import json
import math

import websocket
from selenium.common.exceptions import (JavascriptException, NoSuchElementException,
                                        StaleElementReferenceException, WebDriverException)
from selenium.webdriver.remote.command import Command
from selenium.webdriver.remote.errorhandler import ErrorHandler
from selenium.webdriver.remote.file_detector import LocalFileDetector
from selenium.webdriver.remote.mobile import Mobile
from selenium.webdriver.remote.switch_to import SwitchTo
from selenium.webdriver.remote.webdriver import WebDriver as RemoteWebDriver

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

# In the page: an element in sight, as a classic click brings it, and the
# middle of its box in the viewport.
IN_SIGHT = """(e) => {
  const r = e.getBoundingClientRect();
  if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth)
    e.scrollIntoView({block: "center", inline: "center"});
  const s = e.getBoundingClientRect();
  return [s.left + s.width / 2, s.top + s.height / 2, e.localName];
}"""

# Classic WebDriver chooses an option without pointer input.
CHOOSE_OPTION = """(o) => {
  const s = o.closest("select");
  if (o.selected && !(s && s.multiple)) return;
  o.selected = s && s.multiple ? !o.selected : true;
  for (const kind of ["input", "change"]) (s || o).dispatchEvent(new Event(kind, {bubbles: true}));
}"""

CLEAR = """(e) => {
  e.focus();
  e.value = "";
  for (const kind of ["input", "change"]) e.dispatchEvent(new Event(kind, {bubbles: true}));
  e.blur();
}"""

# Classic's Element Send Keys focuses the element, with the caret at the
# end; a file input it leaves be.
FOCUS = """(e) => {
  if (e.localName === "input" && e.type === "file") return "file";
  if (document.activeElement !== e) {
    e.focus();
    if (typeof e.setSelectionRange === "function" && typeof e.value === "string")
      try { e.setSelectionRange(e.value.length, e.value.length); } catch (_) {}
  }
  return e.localName === "input" ? e.type : "";
}"""

RECT = """(e) => {
  const r = e.getBoundingClientRect();
  return {x: r.left + scrollX, y: r.top + scrollY, width: r.width, height: r.height};
}"""


class BidiError(WebDriverException):
    pass


class BidiDriver(RemoteWebDriver):
    """A Selenium WebDriver whose commands go over a BiDi socket to the
    browser's one tab."""

    def __init__(self, address, on_event=None):
        # RemoteWebDriver's __init__ would open an HTTP session: only what
        # its methods read is set here.
        self.command_executor = None
        self._is_remote = False
        self.session_id = None
        self.caps = {}
        self.pinned_scripts = {}
        self.error_handler = ErrorHandler()
        self._switch_to = SwitchTo(self)
        self._mobile = Mobile(self)
        self.file_detector = LocalFileDetector()
        self._authenticator_id = None
        self._on_event = on_event
        self._next = 0
        # Firefox refuses a socket that names an origin.
        self._socket = websocket.create_connection(address.rstrip("/") + "/session", suppress_origin=True,
                                                   timeout=300)
        session = self.bidi("session.new", {"capabilities": {}})
        self.session_id = session["sessionId"]
        self.caps = session["capabilities"]
        tree = self.bidi("browsingContext.getTree", {})["contexts"][0]
        self.context = tree["context"]
        self.window = tree["clientWindow"]

    # ---- the socket ----------------------------------------------------------

    def bidi(self, method, params):
        """One BiDi command and its result; events that come meanwhile go to
        on_event."""
        self._next += 1
        mine = self._next
        self._socket.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            message = json.loads(self._socket.recv())
            if message.get("type") == "event":
                if self._on_event:
                    self._on_event(message["method"], message["params"])
                continue
            if message.get("id") != mine:
                continue
            if message.get("type") == "error":
                error, text = message.get("error", ""), message.get("message", "")
                if error == "no such node":
                    raise StaleElementReferenceException("%s: %s" % (method, text))
                raise BidiError("%s: %s: %s" % (method, error, text))
            return message["result"]

    def poll(self):
        """Takes the events already sent."""
        self._socket.settimeout(0.001)
        try:
            while True:
                message = json.loads(self._socket.recv())
                if message.get("type") == "event" and self._on_event:
                    self._on_event(message["method"], message["params"])
        except (websocket.WebSocketTimeoutException, TimeoutError):
            pass
        finally:
            self._socket.settimeout(300)

    # ---- values between Python and the page ------------------------------------

    def _local(self, value):
        if value is None:
            return {"type": "null"}
        if isinstance(value, bool):
            return {"type": "boolean", "value": value}
        if isinstance(value, (int, float)):
            if isinstance(value, float) and not math.isfinite(value):
                return {"type": "number", "value": "NaN" if math.isnan(value) else
                        ("Infinity" if value > 0 else "-Infinity")}
            return {"type": "number", "value": value}
        if isinstance(value, str):
            return {"type": "string", "value": value}
        if isinstance(value, (list, tuple)):
            return {"type": "array", "value": [self._local(v) for v in value]}
        if isinstance(value, dict):
            if ELEMENT in value:
                return {"sharedId": value[ELEMENT]}
            return {"type": "object", "value": [[str(k), self._local(v)] for k, v in value.items()]}
        raise BidiError("no BiDi value for %r" % (value,))

    def _remote(self, value):
        kind, v = value.get("type"), value.get("value")
        if kind in ("undefined", "null"):
            return None
        if kind in ("string", "boolean"):
            return v
        if kind == "number":
            if isinstance(v, str):
                return {"NaN": math.nan, "-0": -0.0, "Infinity": math.inf, "-Infinity": -math.inf}[v]
            return v
        if kind == "bigint":
            return int(v)
        if kind in ("array", "set", "nodelist", "htmlcollection"):
            return [self._remote(x) for x in v or []]
        if kind in ("object", "map"):
            return {(k if isinstance(k, str) else str(self._remote(k))): self._remote(x) for k, x in v or []}
        if kind == "node":
            return {ELEMENT: value["sharedId"]}
        return v if isinstance(v, (str, int, float)) else None

    def call(self, function, *args):
        """function(...args) in the page, a promise awaited; its value."""
        r = self.bidi("script.callFunction", {
            "functionDeclaration": function, "awaitPromise": True,
            "target": {"context": self.context}, "arguments": [self._local(a) for a in args],
            "serializationOptions": {"maxDomDepth": 0, "maxObjectDepth": 32}})
        if r.get("type") == "exception":
            details = r["exceptionDetails"]
            raise JavascriptException(details.get("text", "") + "\n" + json.dumps(details.get("stackTrace", {}))[:2000])
        return self._remote(r["result"])

    def _element(self, params):
        return {ELEMENT: params["id"]}

    # ---- the classic commands ------------------------------------------------------

    def execute(self, driver_command, params=None):
        params = self._wrap_value(params) or {}
        handler = COMMANDS.get(driver_command)
        if handler is None:
            raise BidiError("%s is not carried over BiDi here" % driver_command)
        return {"value": self._unwrap_value(handler(self, params))}

    def _navigate(self, params):
        self.bidi("browsingContext.navigate", {"context": self.context, "url": params["url"], "wait": "complete"})

    def _reload(self, params):
        self.bidi("browsingContext.reload", {"context": self.context, "wait": "complete"})

    def _find(self, params, many):
        using, value = params.get("using"), params["value"]
        if using == "tag name":
            using = "css selector"
        if using != "css selector":
            raise BidiError("only CSS selectors and tag names are carried over BiDi here, not " + str(using))
        root = self._element(params) if "id" in params else None
        found = self.call("(root, s) => [...(root || document).querySelectorAll(s)]", root, value)
        if many:
            return found
        if not found:
            raise NoSuchElementException("no element matches " + params["value"])
        return found[0]

    def _pointer(self, actions):
        self.bidi("input.performActions", {"context": self.context, "actions": [
            {"type": "pointer", "id": "classic-click", "parameters": {"pointerType": "mouse"}, "actions": actions}]})
        self.bidi("input.releaseActions", {"context": self.context})

    def _click(self, params):
        element = self._element(params)
        x, y, name = self.call(IN_SIGHT, element)
        if name == "option":
            self.call(CHOOSE_OPTION, element)
            return
        at = {"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport", "duration": 0}
        self._pointer([at, {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}])

    def _send_keys(self, params):
        element = self._element(params)
        kind = self.call(FOCUS, element)
        if kind == "file":
            self.bidi("input.setFiles", {"context": self.context, "element": {"sharedId": params["id"]},
                                         "files": params["text"].split("\n")})
            return
        keys = []
        for ch in params["text"]:
            keys += [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
        self.bidi("input.performActions", {"context": self.context,
                                           "actions": [{"type": "key", "id": "classic-keys", "actions": keys}]})
        self.bidi("input.releaseActions", {"context": self.context})

    def _actions(self, params):
        def origin(action):
            o = action.get("origin")
            if isinstance(o, dict) and ELEMENT in o:
                action = dict(action, origin={"type": "element", "element": {"sharedId": o[ELEMENT]}})
            for k in ("x", "y"):
                if k in action:
                    action[k] = int(action[k])
            return action
        sources = []
        for source in params["actions"]:
            source = dict(source, actions=[origin(dict(a)) for a in source["actions"]])
            sources.append(source)
        self.bidi("input.performActions", {"context": self.context, "actions": sources})

    def _screenshot(self, params):
        return self.bidi("browsingContext.captureScreenshot", {"context": self.context})["data"]

    def _element_screenshot(self, params):
        element = self._element(params)
        self.call(IN_SIGHT, element)
        return self.bidi("browsingContext.captureScreenshot", {
            "context": self.context, "clip": {"type": "element", "element": {"sharedId": params["id"]}}})["data"]

    def _window_size(self, params):
        # The window's outer size, as a classic driver sets it. Firefox keeps
        # its window 500 px wide at least, as it does for its users.
        state = {"clientWindow": self.window, "state": "normal"}
        for k in ("width", "height", "x", "y"):
            if params.get(k) is not None:
                state[k] = int(params[k])
        r = self.bidi("browser.setClientWindowState", state)
        return {k: r[k] for k in ("x", "y", "width", "height")}

    def _window_rect(self, params):
        for w in self.bidi("browser.getClientWindows", {})["clientWindows"]:
            if w["clientWindow"] == self.window:
                return {k: w[k] for k in ("x", "y", "width", "height")}
        raise BidiError("the window is gone")

    def _script(self, params):
        return self.call("function () {\n%s\n}" % params["script"], *params.get("args", []))

    def _quit(self, params):
        try:
            self.bidi("session.end", {})
        except Exception:
            pass
        self._socket.close()

    def quit(self):
        self.execute(Command.QUIT)


def _on_element(function):
    return lambda d, p: d.call(function, d._element(p))


COMMANDS = {
    Command.GET: BidiDriver._navigate,
    Command.REFRESH: BidiDriver._reload,
    Command.FIND_ELEMENT: lambda d, p: d._find(p, False),
    Command.FIND_ELEMENTS: lambda d, p: d._find(p, True),
    Command.FIND_CHILD_ELEMENT: lambda d, p: d._find(p, False),
    Command.FIND_CHILD_ELEMENTS: lambda d, p: d._find(p, True),
    Command.CLICK_ELEMENT: BidiDriver._click,
    Command.CLEAR_ELEMENT: lambda d, p: d.call(CLEAR, d._element(p)),
    Command.SEND_KEYS_TO_ELEMENT: BidiDriver._send_keys,
    Command.GET_ELEMENT_TEXT: _on_element("(e) => e.innerText"),
    Command.GET_ELEMENT_TAG_NAME: _on_element("(e) => e.localName"),
    Command.IS_ELEMENT_SELECTED: _on_element("(e) => Boolean(e.checked || e.selected)"),
    Command.IS_ELEMENT_ENABLED: _on_element("(e) => !e.disabled"),
    Command.GET_ELEMENT_RECT: _on_element(RECT),
    Command.GET_ELEMENT_ATTRIBUTE: lambda d, p: d.call("(e, n) => e.getAttribute(n)", d._element(p), p["name"]),
    Command.GET_ELEMENT_PROPERTY: lambda d, p: d.call("(e, n) => e[n]", d._element(p), p["name"]),
    Command.GET_ELEMENT_VALUE_OF_CSS_PROPERTY: lambda d, p: d.call(
        "(e, n) => getComputedStyle(e).getPropertyValue(n)", d._element(p), p["propertyName"]),
    Command.W3C_EXECUTE_SCRIPT: BidiDriver._script,
    Command.W3C_GET_ACTIVE_ELEMENT: lambda d, p: d.call("() => document.activeElement"),
    Command.W3C_ACTIONS: BidiDriver._actions,
    Command.W3C_CLEAR_ACTIONS: lambda d, p: d.bidi("input.releaseActions", {"context": d.context}),
    Command.SCREENSHOT: BidiDriver._screenshot,
    Command.ELEMENT_SCREENSHOT: BidiDriver._element_screenshot,
    Command.SET_WINDOW_RECT: BidiDriver._window_size,
    Command.GET_WINDOW_RECT: BidiDriver._window_rect,
    Command.GET_CURRENT_URL: lambda d, p: d.call("() => location.href"),
    Command.GET_TITLE: lambda d, p: d.call("() => document.title"),
    Command.QUIT: BidiDriver._quit,
}
