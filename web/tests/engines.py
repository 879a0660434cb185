"""The browser engines the page's tests run in, each behind Selenium's
WebDriver face, so that one body of tests drives any of them:

    chromium  Debian's chromium and chromedriver, headless
    webkit    WebKitGTK's MiniBrowser through WebKitWebDriver, in a window
              on a display of its own (it has no headless mode)
    firefox   Debian's firefox-esr over WebDriver BiDi (bidi.py), in a
              window on that display: headless, it draws every scrollbar
              as a white box whatever the page asks

An engine starts its browser, readies it for each test (page_afresh: where
that test's downloads land) and tells when a download is whole.
"""
import atexit
import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import warnings

from selenium import webdriver

# What each engine writes while a download is under way.
PARTIAL = (".crdownload", ".part", ".wkdownload")


class Display:
    """One virtual X display for the engines that need a window, started at
    the first that asks and stopped with the last browser, or at exit."""
    process = None
    name = None

    @classmethod
    def start(cls):
        if cls.process is None:
            read, write = os.pipe()
            # Room for the tallest window a test asks for.
            cls.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1920x24", "-nolisten", "tcp"],
                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write)
            with os.fdopen(read) as f:
                number = f.readline().strip()
            if not number:
                raise RuntimeError("Xvfb did not start")
            cls.name = ":" + number
            atexit.register(cls.stop)
        return cls.name

    @classmethod
    def stop(cls):
        if cls.process is not None:
            cls.process.terminate()
            cls.process.wait()
            cls.process = None


def package_version(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
    return r.stdout.strip() or "not installed"


class Engine:
    name = ""
    package = ""
    # Whether its scrollbars take room beside what they scroll, where a
    # track is drawn; overlay scrollbars only show while scrolling.
    classic_scrollbars = True

    def __init__(self):
        self.driver = None
        self.home = tempfile.mkdtemp(prefix="tilekit-%s-" % self.name)

    def version(self):
        return "%s %s" % (self.package, package_version(self.package))

    def start(self):
        raise NotImplementedError

    def page_afresh(self, downloads):
        """Readies the browser for a test whose own folder is downloads;
        gives the folder its downloads land in."""
        return downloads

    def grab(self):
        """The viewport's pixels as the screen shows them, (width, height,
        rows of RGBA bytes), where the driver's screenshots leave out some
        of what is drawn; None where they do not."""
        return None

    def finished(self, folder, name):
        """Whether the download of name into folder is whole."""
        return os.path.exists(os.path.join(folder, name)) and not any(
            f.endswith(PARTIAL) for f in os.listdir(folder))

    def quit(self):
        try:
            if self.driver is not None:
                self.driver.quit()
        finally:
            self.driver = None
            shutil.rmtree(self.home, True)


class Chromium(Engine):
    name = "chromium"
    package = "chromium"

    def start(self):
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=1400,950"):
            options.add_argument(flag)
        options.add_argument("--user-data-dir=" + os.path.join(self.home, "profile"))
        options.add_experimental_option("prefs", {
            "download.prompt_for_download": False,
            "safebrowsing.enabled": False,
        })
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        return self.driver

    def page_afresh(self, downloads):
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        return downloads


class WebKit(Engine):
    name = "webkit"
    package = "webkit2gtk-driver"
    classic_scrollbars = False

    def start(self):
        # The driver has no download folder of its own: MiniBrowser saves to
        # the home's download folder, which the home names here.
        self.downloads = os.path.join(self.home, "downloads")
        os.makedirs(os.path.join(self.home, ".config"))
        os.makedirs(self.downloads)
        with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="%s"\n' % self.downloads)
        saved = {k: os.environ.get(k) for k in ("DISPLAY", "HOME", "XDG_CONFIG_HOME")}
        os.environ.update(DISPLAY=Display.start(), HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        try:
            options = webdriver.WebKitGTKOptions()
            options.binary_location = glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser")[0]
            options.add_argument("--automation")
            # Selenium's WebKitGTK class warns of its own deprecated calls.
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                self.driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
        finally:
            for k, v in saved.items():
                if v is None:
                    os.environ.pop(k, None)
                else:
                    os.environ[k] = v
        return self.driver

    def page_afresh(self, downloads):
        # MiniBrowser's downloads bar takes room from the page with each
        # download, for as long as its window lasts: a new window each time.
        d = self.driver
        old = d.current_window_handle
        d.switch_to.new_window("window")
        fresh = d.current_window_handle
        d.switch_to.window(old)
        d.close()
        d.switch_to.window(fresh)
        for f in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, f))
        return self.downloads


class Firefox(Engine):
    name = "firefox"
    package = "firefox-esr"

    # Downloads saved without asking, no panel over the page, scrollbars
    # that take room as on Windows, and nothing fetched from the network.
    PREFERENCES = {
        "browser.download.folderList": 2,
        "browser.download.useDownloadDir": True,
        "browser.download.always_ask_before_handling_new_types": False,
        "browser.download.alwaysOpenPanel": False,
        "browser.download.panel.shown": True,
        "browser.shell.checkDefaultBrowser": False,
        "browser.startup.homepage_override.mstone": "ignore",
        "widget.gtk.overlay-scrollbars.enabled": False,
        "app.update.disabledForTesting": True,
        "datareporting.policy.dataSubmissionEnabled": False,
        "toolkit.telemetry.reportingpolicy.firstRun": False,
        "network.connectivity-service.enabled": False,
        "network.captive-portal-service.enabled": False,
        "extensions.getAddons.cache.enabled": False,
        "services.settings.server": "http://127.0.0.1:9/",
        "browser.safebrowsing.update.enabled": False,
    }

    def start(self):
        from bidi import BidiDriver
        profile = os.path.join(self.home, "profile")
        os.makedirs(profile)
        with open(os.path.join(profile, "user.js"), "w") as f:
            for k, v in self.PREFERENCES.items():
                f.write("user_pref(%s, %s);\n" % (_js(k), _js(v)))
        self.log = os.path.join(self.home, "firefox.log")
        env = dict(os.environ, DISPLAY=Display.start(), HOME=self.home, MOZ_CRASHREPORTER_DISABLE="1")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(
                ["/usr/bin/firefox-esr", "--no-remote", "--new-instance", "--profile", profile,
                 "--remote-debugging-port=0", "about:blank"],
                stdout=log, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        address = None
        end = time.time() + 60
        while address is None and time.time() < end and self.process.poll() is None:
            time.sleep(0.1)
            with open(self.log, errors="replace") as f:
                m = re.search(r"WebDriver BiDi listening on (ws://\S+)", f.read())
            address = m and m.group(1)
        if address is None:
            self._stop_process()
            raise RuntimeError("firefox-esr gave no WebDriver BiDi address; its log: " + self.log)
        self.done = set()
        self.screen = None
        self.driver = BidiDriver(address, on_event=self._event)
        self.driver.bidi("session.subscribe", {"events": ["browsingContext.downloadEnd"]})
        return self.driver

    def grab(self):
        # Its screenshots leave out the page's own scrollbar.
        from Xlib import X, display
        x, y, width, height = self.driver.execute_script(
            "return [mozInnerScreenX, mozInnerScreenY, innerWidth, innerHeight]")
        if self.screen is None:
            self.screen = display.Display(Display.name)
        root = self.screen.screen().root
        # What the page drew last reaches the screen a little later: the
        # same pixels twice running.
        data = None
        for _ in range(50):
            time.sleep(0.05)
            again = root.get_image(round(x), round(y), width, height, X.ZPixmap, 0xffffffff).data
            if again == data:
                break
            data = again
        # 32-bit pixels of a 24-bit display: blue, green, red, unused.
        rows = []
        for r in range(height):
            line = data[4 * width * r:4 * width * (r + 1)]
            rgba = bytearray(b"\xff" * (4 * width))
            for k in range(3):
                rgba[k::4] = line[2 - k::4]
            rows.append(bytes(rgba))
        return width, height, rows

    def _event(self, method, params):
        if method == "browsingContext.downloadEnd" and params.get("status") == "complete":
            self.done.add(params.get("filepath"))

    def page_afresh(self, downloads):
        self.driver.bidi("browser.setDownloadBehavior", {
            "downloadBehavior": {"type": "allowed", "destinationFolder": downloads}})
        return downloads

    def finished(self, folder, name):
        self.driver.poll()
        return os.path.join(folder, name) in self.done

    def _stop_process(self):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def quit(self):
        try:
            if self.driver is not None:
                self.driver.quit()
        finally:
            self.driver = None
            self._stop_process()
            shutil.rmtree(self.home, True)


def _js(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    return '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"')


ENGINES = {e.name: e for e in (Chromium, WebKit, Firefox)}


def engine(name):
    return ENGINES[name]()


def stop_display():
    Display.stop()
