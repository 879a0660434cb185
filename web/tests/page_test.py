#!/usr/bin/env python3
"""The page in a real browser: headless Chromium driven as a modder would,
its rips and packs compared byte for byte with the native programs' files
and messages.

    page_test.py --site build-web/site --native build [--shots <folder>]
                 [--one-file build-web/tilekit.html]

--native is a native build tree with tilerip, tilepak and make_workload;
the fixtures come from the source tree. Each test starts the page afresh.
"""
import argparse
import hashlib
import http.server
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PAINT = os.path.join(ROOT, "tilepak", "tests", "paint")
ARGS = None


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".mjs": "text/javascript", ".js": "text/javascript",
                      ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


def serve(folder):
    """The site on a free port of 127.0.0.1, as any static host serves it."""
    handler = lambda *a, **k: QuietHandler(*a, directory=folder, **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1400,950"):
        options.add_argument(flag)
    options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="tilekit-chromium-"))
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
        "safebrowsing.enabled": False,
    })
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def native(program, cwd, *args):
    """A native program's run in cwd: its status and what it printed."""
    binary = os.path.join(ARGS.native, program, program)
    r = subprocess.run([binary, *args], cwd=cwd, capture_output=True)
    return r.returncode, r.stdout.decode("latin1")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_text(path):
    with open(path) as f:
        return f.read()


def files_of(folder, skip=()):
    return {name: read_bytes(os.path.join(folder, name))
            for name in sorted(os.listdir(folder)) if name not in skip}


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = serve(ARGS.site)
        cls.url = "http://127.0.0.1:%d/" % cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tilekit-page-")
        self.downloads = os.path.join(self.work, "downloads")
        os.mkdir(self.downloads)
        self.driver = browser(self.downloads)
        self.addCleanup(self.driver.quit)
        self.addCleanup(shutil.rmtree, self.work, True)
        self.driver.get(self.url)
        self.wait_for(lambda: self.body("data-ready") == "1", "the page to be ready")

    # ---- driving the page ------------------------------------------------

    def body(self, attribute):
        return self.driver.find_element(By.TAG_NAME, "body").get_attribute(attribute)

    def wait_for(self, ok, what, seconds=60):
        end = time.time() + seconds
        while time.time() < end:
            if ok():
                return
            time.sleep(0.05)
        self.fail("waited %d s for %s; messages: %s" % (seconds, what, self.messages()))

    def act(self, start):
        """Starts an action and waits until the page has finished it."""
        before = self.body("data-ms")
        start()
        self.wait_for(lambda: self.body("data-busy") == "0" and self.body("data-ms") != before,
                      "the action to finish")
        return int(self.body("data-status"))

    def open(self, *paths):
        field = self.driver.find_element(By.ID, "open")
        return self.act(lambda: field.send_keys("\n".join(os.path.abspath(p) for p in paths)))

    def click(self, element_id):
        button = self.driver.find_element(By.ID, element_id)
        return self.act(button.click)

    def messages(self):
        try:
            return self.driver.find_element(By.ID, "messages").get_attribute("textContent")
        except Exception:
            return "(no page)"

    def downloaded(self, name):
        path = os.path.join(self.downloads, name)
        self.wait_for(lambda: os.path.exists(path) and not any(
            f.endswith(".crdownload") for f in os.listdir(self.downloads)), "download of " + name)
        return read_bytes(path)

    def no_downloads(self):
        time.sleep(0.5)
        self.assertEqual(os.listdir(self.downloads), [])

    def folder(self, name, *sources):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        for s in sources:
            shutil.copy(s, path)
        return path

    # ---- the tests ---------------------------------------------------------

    def rip_both_ways(self, dt1, palette):
        """Rips in the page as PNG and as PCX and compares each zip with the
        files native tilerip writes from the same DT1 and palette."""
        self.assertEqual(self.open(dt1, palette), 0, self.messages())
        base = os.path.basename(dt1)[:-4]
        for png, button in ((True, "rip-png"), (False, "rip-pcx")):
            with self.subTest(png=png):
                for f in os.listdir(self.downloads):
                    os.remove(os.path.join(self.downloads, f))
                self.assertEqual(self.click(button), 0, self.messages())
                got = zipfile.ZipFile(io.BytesIO(self.downloaded(base + ".zip")))
                here = self.folder("native-%s-%s" % (base, png), dt1, palette)
                args = [os.path.basename(dt1), "-pal", os.path.basename(palette)] + (["-png"] if png else [])
                status, out = native("tilerip", here, *args)
                self.assertEqual(status, 0, out)
                want = files_of(here, skip=(os.path.basename(dt1), os.path.basename(palette)))
                self.assertEqual(sorted(got.namelist()), sorted(want))
                for name, data in want.items():
                    self.assertTrue(got.read(name) == data, name + " differs from tilerip's")
                self.assertEqual(self.messages(), out)

    def test_rip_the_sample_both_ways(self):
        self.rip_both_ways(os.path.join(ROOT, "sample", "sample.dt1"), os.path.join(ROOT, "sample", "palette.dat"))

    def test_rip_a_generated_set_both_ways(self):
        here = self.folder("generated")
        subprocess.run([os.path.join(ARGS.native, "bench", "make_workload"), here, "100"],
                       check=True, capture_output=True)
        self.rip_both_ways(os.path.join(here, "work.dt1"), os.path.join(here, "palette.dat"))

    def pack(self, sources, palette, table="tiles.txt", expect_status=0):
        """Packs in the page and natively; gives (page status, page messages,
        native messages, the page's DT1, native DT1)."""
        paths = sources + [palette]
        status = self.open(*paths)
        self.assertIn(status, (0, 1), self.messages())
        page_status = self.click("pack")
        page_out = self.messages()
        here = self.folder("native-pack", *paths)
        status, out = native("tilepak", here, table, "-pal", os.path.basename(palette))
        self.assertEqual(page_status, status, page_out)
        self.assertEqual(page_out, out)
        base = os.path.splitext(os.path.basename(table))[0]
        if status == 0:
            self.assertTrue(self.downloaded("NEW_%s.dt1" % base) == read_bytes(os.path.join(here, "NEW_%s.dt1" % base)))
        else:
            self.no_downloads()
        return page_out

    def test_pack_what_tilerip_wrote(self):
        sample = os.path.join(ROOT, "sample")
        here = self.folder("ripped", os.path.join(sample, "sample.dt1"), os.path.join(sample, "palette.dat"))
        native("tilerip", here, "sample.dt1", "-pal", "palette.dat", "-png")
        sheets = [os.path.join(here, f) for f in os.listdir(here) if f.endswith(".png") or f == "sample.txt"]
        self.pack(sheets, os.path.join(here, "palette.dat"), table="sample.txt")
        self.assertTrue(self.downloaded("NEW_sample.dt1") == read_bytes(os.path.join(sample, "sample.dt1")))

    def test_pack_a_zip_of_the_sheets(self):
        sample = os.path.join(ROOT, "sample")
        here = self.folder("ripped", os.path.join(sample, "sample.dt1"), os.path.join(sample, "palette.dat"))
        native("tilerip", here, "sample.dt1", "-pal", "palette.dat")
        archive = os.path.join(self.work, "sheets.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for f in os.listdir(here):
                if f.endswith(".pcx") or f == "sample.txt":
                    z.write(os.path.join(here, f), "sample/" + f)
        self.assertEqual(self.open(archive, os.path.join(here, "palette.dat")), 0, self.messages())
        self.assertEqual(self.click("pack"), 0, self.messages())
        self.assertTrue(self.downloaded("NEW_sample.dt1") == read_bytes(os.path.join(sample, "sample.dt1")))

    def test_a_zip_inside_a_zip_is_not_opened(self):
        sample = os.path.join(ROOT, "sample")
        inner = os.path.join(self.work, "more.zip")
        with zipfile.ZipFile(inner, "w") as z:
            z.write(os.path.join(sample, "sample.dt1"), "sample.dt1")
        outer = os.path.join(self.work, "outer.zip")
        with zipfile.ZipFile(outer, "w") as z:
            z.write(inner, "sets/more.zip")
        self.assertEqual(self.open(outer), 1)
        self.assertEqual(self.messages(), "sets/more.zip in outer.zip: a zip inside a zip is not opened; "
                                          "unpack it and open it on its own\n")
        self.assertEqual(self.open(inner, os.path.join(sample, "palette.dat")), 0, self.messages())
        self.assertEqual(self.click("rip-png"), 0, self.messages())
        self.downloaded("sample.zip")

    def paint_case(self, name):
        folder = os.path.join(PAINT, name)
        return [os.path.join(folder, f) for f in os.listdir(folder)]

    def test_a_reordered_sheet_packs_by_colour(self):
        out = self.pack(self.paint_case("im-png8"), os.path.join(PAINT, "palette.dat"))
        self.assertIn("sheet tiles-fs.png: its palette was reordered by the program that saved it; "
                      "6280 pixels packed by colour\n", out)
        self.assertTrue(self.downloaded("NEW_tiles.dt1") == read_bytes(os.path.join(PAINT, "expect-fs37.dt1")))

    def test_a_refused_sheet_downloads_nothing(self):
        out = self.pack(self.paint_case("game/im-png-rgb-black"), os.path.join(PAINT, "game", "game.dat"))
        self.assertIn("which is colour 0 of palette game.dat, transparent in the game", out)
        self.assertEqual(self.body("data-status"), "1")

    def test_a_file_that_is_no_dt1(self):
        bogus = os.path.join(self.work, "bogus.dt1")
        with open(bogus, "wb") as f:
            f.write(b"this is not a tile file at all, only words" * 20)
        palette = os.path.join(ROOT, "sample", "palette.dat")
        self.assertEqual(self.open(bogus, palette), 1)
        status, out = native("tileview", self.folder("bogus", bogus, palette), "bogus.dt1", "-pal", "palette.dat")
        self.assertEqual(status, 1)
        self.assertEqual(self.messages(), out)
        self.assertEqual(self.click("rip-png"), 1)
        status, out = native("tilerip", self.folder("bogus"), "bogus.dt1", "-pal", "palette.dat", "-png")
        self.assertEqual(self.messages(), out)
        self.no_downloads()
        # The page works on.
        self.assertEqual(self.open(os.path.join(ROOT, "sample", "sample.dt1")), 0, self.messages())
        self.assertEqual(self.click("rip-pcx"), 0, self.messages())
        self.downloaded("sample.zip")

    def view_digest(self):
        return self.driver.execute_script("""
            return Promise.all([...document.querySelectorAll('#view img')].map(async (img) => {
              const data = new Uint8Array(await (await fetch(img.src)).arrayBuffer());
              const hash = await crypto.subtle.digest('SHA-256', data);
              return [...new Uint8Array(hash)].map((b) => b.toString(16).padStart(2, '0')).join('');
            }));""")

    def test_the_flags_switch_changes_the_view(self):
        sample = os.path.join(ROOT, "sample")
        self.assertEqual(self.open(os.path.join(sample, "sample.dt1"), os.path.join(sample, "palette.dat")), 0)
        plain = self.view_digest()
        self.assertEqual(len(plain), 1)
        here = self.folder("view", os.path.join(sample, "sample.dt1"), os.path.join(sample, "palette.dat"))
        native("tileview", here, "sample.dt1", "-pal", "palette.dat")
        self.assertEqual(plain[0], hashlib.sha256(read_bytes(os.path.join(here, "sample-view.png"))).hexdigest())
        self.assertEqual(self.click("flags"), 0, self.messages())
        flagged = self.view_digest()
        self.assertNotEqual(plain, flagged)
        native("tileview", here, "sample.dt1", "-pal", "palette.dat", "-flags")
        self.assertEqual(flagged[0], hashlib.sha256(read_bytes(os.path.join(here, "sample-view.png"))).hexdigest())

    def test_a_click_on_a_block_shows_its_row(self):
        sample = os.path.join(ROOT, "sample")
        self.assertEqual(self.open(os.path.join(sample, "sample.dt1"), os.path.join(sample, "palette.dat")), 0)
        # A click in the middle of the sample's block 9, wherever the view
        # put it; the row shown is the one tilerip writes for it.
        shown = self.driver.execute_script("""
            const img = document.querySelector('#view img');
            const r = img.getBoundingClientRect();
            const b = window.tilekitLayout.blocks.find((c) => c.block === 9);
            const s = r.width / img.naturalWidth;
            img.dispatchEvent(new MouseEvent('click', {bubbles: true,
              clientX: r.left + (b.x + b.w / 2) * s, clientY: r.top + (b.y + b.h / 2) * s}));
            return [...document.querySelectorAll('#row-fields dd')].map((dd) => dd.textContent);""")
        self.assertFalse(self.driver.find_element(By.ID, "details").get_attribute("hidden"))
        here = self.folder("rip", os.path.join(sample, "sample.dt1"), os.path.join(sample, "palette.dat"))
        native("tilerip", here, "sample.dt1", "-pal", "palette.dat")
        row = read_text(os.path.join(here, "sample.txt")).splitlines()[10].split("\t")
        self.assertEqual(shown, row[:13])
        flags = [td.text for td in self.driver.find_elements(By.CSS_SELECTOR, "#flag-grid td")]
        self.assertEqual(flags, row[13:])
        if ARGS.shots:
            self.driver.save_screenshot(os.path.join(ARGS.shots, "web-page.png"))
        # A tile set opened after it has no block picked.
        self.assertEqual(self.open(os.path.join(sample, "sample.dt1")), 0, self.messages())
        self.assertTrue(self.driver.find_element(By.ID, "details").get_attribute("hidden"))
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, ".mark"), [])

    def test_files_dropped_on_the_page(self):
        # What a drop from a file manager hands the page: File objects.
        self.act(lambda: self.driver.execute_script("""
            Promise.all(['sample.dt1', 'palette.dat'].map(async (name) =>
              new File([await (await fetch('sample/' + name)).arrayBuffer()], name)))
            .then((files) => {
              const drop = new DataTransfer();
              for (const f of files) drop.items.add(f);
              window.dispatchEvent(new DragEvent('drop', {dataTransfer: drop, bubbles: true}));
            });"""))
        self.assertEqual(self.body("data-status"), "0", self.messages())
        self.assertEqual(self.driver.find_element(By.ID, "dt1-name").text, "sample.dt1")
        self.assertEqual(len(self.view_digest()), 1)

    def test_the_palette_is_remembered(self):
        self.open(os.path.join(ROOT, "sample", "palette.dat"))
        self.driver.refresh()
        self.wait_for(lambda: self.body("data-ready") == "1", "the page to be ready again")
        self.assertEqual(self.driver.find_element(By.ID, "palette-name").text, "palette.dat")
        self.driver.find_element(By.ID, "forget").click()
        self.wait_for(lambda: self.driver.find_element(By.ID, "palette-name").text == "none", "forget")


class OneFile(unittest.TestCase):
    """The page as one file (--one-file), opened from disk alone in a folder,
    as a modder opens it from the Windows zip: its worker, module and sample
    come from the file itself, with nothing to fetch."""

    # Driven as Page drives the served page.
    setUp, body, wait_for, act, open, click, messages, downloaded, no_downloads, folder = (
        Page.setUp, Page.body, Page.wait_for, Page.act, Page.open, Page.click, Page.messages,
        Page.downloaded, Page.no_downloads, Page.folder)

    @classmethod
    def setUpClass(cls):
        if not ARGS.one_file:
            raise unittest.SkipTest("no --one-file given")
        cls.alone = tempfile.mkdtemp(prefix="tilekit-one-file-")
        shutil.copy(ARGS.one_file, cls.alone)
        cls.url = "file://" + os.path.join(cls.alone, os.path.basename(ARGS.one_file))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.alone, True)

    def rip_the_sample(self, png):
        """The sample's rip in the page, checked against native tilerip's;
        gives the folder of tilerip's files."""
        for f in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, f))
        self.assertEqual(self.click("rip-png" if png else "rip-pcx"), 0, self.messages())
        got = zipfile.ZipFile(io.BytesIO(self.downloaded("sample.zip")))
        sample = os.path.join(ROOT, "sample")
        here = self.folder("native-%s" % png, os.path.join(sample, "sample.dt1"), os.path.join(sample, "palette.dat"))
        status, out = native("tilerip", here, "sample.dt1", "-pal", "palette.dat", *(["-png"] if png else []))
        self.assertEqual(status, 0, out)
        want = files_of(here, skip=("sample.dt1", "palette.dat"))
        self.assertEqual(sorted(got.namelist()), sorted(want))
        for name, data in want.items():
            self.assertTrue(got.read(name) == data, name + " differs from tilerip's")
        self.assertEqual(self.messages(), out)
        return here

    def test_the_sample_rips_as_tilerip_does(self):
        self.assertEqual(self.click("sample"), 0, self.messages())
        self.assertEqual(self.messages(), "sample.dt1: 14 blocks drawn\n")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#view img")), 1)
        for png in (True, False):
            with self.subTest(png=png):
                self.rip_the_sample(png)

    def test_the_sample_packs_back_as_tilepak_does(self):
        self.assertEqual(self.click("sample"), 0, self.messages())
        ripped = self.rip_the_sample(png=True)
        sources = [os.path.join(ripped, f) for f in sorted(os.listdir(ripped)) if f.endswith(".png") or f == "sample.txt"]
        Page.pack(self, sources, os.path.join(ripped, "palette.dat"), table="sample.txt")
        self.assertTrue(self.downloaded("NEW_sample.dt1") == read_bytes(os.path.join(ROOT, "sample", "sample.dt1")))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--shots")
    parser.add_argument("--one-file", help="build-web/tilekit.html, the page as one file")
    ARGS, rest = parser.parse_known_args()
    ARGS.site = os.path.abspath(ARGS.site)
    if ARGS.one_file:
        ARGS.one_file = os.path.abspath(ARGS.one_file)
    ARGS.native = os.path.abspath(ARGS.native)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
