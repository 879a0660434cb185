#!/usr/bin/env python3
"""The page in a real browser driven as a modder would, with real pointer
and keyboard input, its rips, packs and edits compared byte for byte with
the native programs' files and messages.

    page_test.py --site build-web/site --native build [--shots <folder>]
                 [--one-file build-web/tilekit.html] [--engine chromium|webkit|firefox]

--native is a native build tree with tilerip, tilepak, tileview and
make_workload; the fixtures come from the source tree. One browser runs
every test; each starts the page afresh, with nothing kept from the last.
Every test runs in Chromium (the default engine); in the others, those
marked @every_engine: what differs between engines, not all again.
"""
import argparse
import base64
import hashlib
import http.server
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile
import zlib

import engines
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.support.ui import Select

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLE = os.path.join(ROOT, "sample")
PAINT = os.path.join(ROOT, "tilepak", "tests", "paint")
ARGS = None
ENGINE = None

# The table's flag columns and the sub-tile flag byte each carries.
FLAG_COLUMNS = ["%d%d" % (r, c) for r in range(1, 6) for c in range(1, 6)]
FLAG_BYTE = {name: (5 - int(name[0])) * 5 + int(name[1]) - 1 for name in FLAG_COLUMNS}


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


def native(program, cwd, *args):
    """A native program's run in cwd: its status and what it printed."""
    binary = os.path.join(ARGS.native, program, program)
    r = subprocess.run([binary, *args], cwd=cwd, capture_output=True)
    return r.returncode, r.stdout.decode("utf-8", "replace")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_text(path):
    with open(path) as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def files_of(folder, skip=()):
    return {name: read_bytes(os.path.join(folder, name))
            for name in sorted(os.listdir(folder)) if name not in skip}


def png_rgba(data):
    """A screenshot's pixels: (width, height, rows of RGBA bytes). Browsers
    write 8-bit RGB or RGBA, not interlaced."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk[:13])
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw = zlib.decompress(idat)
    channels = 4 if colour == 6 else 3
    stride = width * channels
    # Bytes added in parallel, each modulo 256: no carry crosses a byte.
    low = int.from_bytes(b"\x7f" * stride, "big")
    high = int.from_bytes(b"\x80" * stride, "big")
    rows, previous = [], bytes(stride)
    for y in range(height):
        at = y * (stride + 1)
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            a, b = int.from_bytes(line, "big"), int.from_bytes(previous, "big")
            line = bytearray((((a & low) + (b & low)) ^ ((a ^ b) & high)).to_bytes(stride, "big"))
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + (left + previous[i]) // 2) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = bytes(line)
        if channels == 4:
            rows.append(previous)
        else:
            rgba = bytearray(b"\xff" * (width * 4))
            for k in range(3):
                rgba[k::4] = previous[k::3]
            rows.append(bytes(rgba))
    return width, height, rows


def inside(points, x, y):
    """Whether the centre of pixel (x, y) lies in a cell's polygon."""
    cx, cy = x + 0.5, y + 0.5
    for i in range(len(points)):
        ax, ay = points[i]
        bx, by = points[(i + 1) % len(points)]
        if (bx - ax) * (cy - ay) - (by - ay) * (cx - ax) <= 0:
            return False
    return True


# The page's form controls that show text, and its scrollbars that take
# room, as [kind, name, whole, box, ink]: kind "control" or "bar"; box the
# control's inside or the bar's strip, and ink where the control's text
# lies, in the viewport; whole whether both lie in sight, unhidden. The nth
# item is the same each time while the page's elements stay. arguments[0],
# when not null, is an item to scroll into sight first; with arguments[1]
# true, the page is scrolled back to its top instead of measured.
LOOKS = r"""
const canvas = document.createElement("canvas").getContext("2d");
const px = (v) => parseFloat(v) || 0;
const rect = (l, t, r, b) => [Math.ceil(l), Math.ceil(t), Math.floor(r), Math.floor(b)];
const root = document.documentElement;

function hidden(e) {
  if (!e.getClientRects().length) return true;
  for (let p = e; p; p = p.parentElement) {
    const s = getComputedStyle(p);
    if (Number(s.opacity) === 0 || s.visibility === "hidden") return true;
  }
  return false;
}
function inside(e) {
  const r = e.getBoundingClientRect(), l = r.left + e.clientLeft, t = r.top + e.clientTop;
  return [l, t, l + e.clientWidth, t + e.clientHeight];
}
function textOf(e) {
  if (e.localName === "select") return e.selectedOptions.length ? e.selectedOptions[0].text : "";
  return e.localName === "input" ? e.value || e.placeholder : e.textContent.trim();
}
// A field's text lies where its alignment puts it, as wide as the font
// makes it: a list's arrow is not its text.
function ink(e) {
  if (e.localName === "button") {
    const range = document.createRange();
    range.selectNodeContents(e);
    const r = range.getBoundingClientRect();
    return rect(r.left, r.top, r.right, r.bottom);
  }
  const s = getComputedStyle(e), [l, t, r, b] = inside(e);
  const left = l + px(s.paddingLeft), right = r - px(s.paddingRight);
  canvas.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
  const w = Math.min(canvas.measureText(textOf(e)).width, right - left);
  const x = s.textAlign === "right" || s.textAlign === "end" ? right - w
          : s.textAlign === "center" ? (left + right - w) / 2 : left;
  return rect(x, t + px(s.paddingTop), x + w, b - px(s.paddingBottom));
}
function bar(e) {
  const s = getComputedStyle(e), r = e.getBoundingClientRect();
  const right = r.right - px(s.borderRightWidth), left = r.left + e.clientLeft + e.clientWidth;
  return right - left >= 1 ? rect(left, r.top + e.clientTop, right, r.top + e.clientTop + e.clientHeight) : null;
}
function inSight(e, box) {
  const [l, t, r, b] = box;
  if (l < 0 || t < 0 || r > innerWidth || b > innerHeight || r <= l || b <= t) return false;
  const at = document.elementFromPoint((l + r) / 2, (t + b) / 2);
  return Boolean(at) && (at === e || e.contains(at));
}
function items() {
  const found = [];
  for (const e of document.querySelectorAll("button, select, input")) {
    if (e.disabled || ["checkbox", "radio", "file", "hidden"].includes(e.type) || hidden(e) || !textOf(e)) continue;
    const name = e.id || e.name || e.dataset.zoom || e.dataset.background || e.dataset.name || textOf(e).slice(0, 30);
    const box = rect(...inside(e)), text = ink(e);
    found.push([e, ["control", `${e.localName} ${name}`, inSight(e, box) && inSight(e, text), box, text]]);
  }
  if (innerWidth > root.clientWidth)
    found.push([root, ["bar", "the page", true, rect(root.clientWidth, 0, innerWidth, root.clientHeight), null]]);
  for (const e of document.querySelectorAll("body *")) {
    if (!/(auto|scroll)/.test(getComputedStyle(e).overflowY) || e.scrollHeight <= e.clientHeight || hidden(e)) continue;
    const strip = bar(e);
    if (strip) found.push([e, ["bar", e.id || e.className, inSight(e, strip), strip, null]]);
  }
  return found;
}

// Where the page and its boxes are scrolled to: some engines finish a
// scroll a few frames after it was asked for.
function scrolled() {
  return JSON.stringify([scrollX, scrollY, ...[...document.querySelectorAll("body *")].filter((e) =>
    e.scrollTop || e.scrollLeft).map((e) => [e.scrollLeft, e.scrollTop])]);
}

// An element to the middle of each box that scrolls it, set by hand:
// Firefox scrolls to an element it was asked to show again and again for a
// while, whatever is scrolled after.
function bringIntoSight(e) {
  for (let p = e.parentElement; p && p !== document.body; p = p.parentElement) {
    if (!/(auto|scroll)/.test(getComputedStyle(p).overflowY)) continue;
    const r = e.getBoundingClientRect(), b = p.getBoundingClientRect();
    p.scrollTop += r.top + r.height / 2 - (b.top + p.clientTop + p.clientHeight / 2);
  }
  const r = e.getBoundingClientRect();
  scrollBy(0, r.top + r.height / 2 - innerHeight / 2);
}

const [bring, top] = arguments;
if (bring !== null) bringIntoSight(items()[bring][0]);
if (top) scrollTo(0, 0);
return new Promise((done) => {
  let last = scrolled(), still = 0;
  const frame = () => {
    const now = scrolled();
    still = now === last ? still + 1 : 0;
    last = now;
    if (still < 6) requestAnimationFrame(frame);
    else done(top ? null : items().map(([, item]) => item));
  };
  requestAnimationFrame(frame);
});
"""


def luminance(colour):
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in colour[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def colours_in(rows, box):
    """The colours of a region of a screenshot, each with its count."""
    l, t, r, b = box
    counts = {}
    for y in range(t, b):
        row = rows[y]
        for x in range(l, r):
            c = row[4 * x:4 * x + 3]
            counts[c] = counts.get(c, 0) + 1
    return counts


def shared_browser():
    """The one browser every test drives, started at the first."""
    return ENGINE.driver or ENGINE.start()


def every_engine(test):
    """Runs the test in every engine, not in Chromium alone."""
    test.every_engine = True
    return test


class EngineLoader(unittest.TestLoader):
    def getTestCaseNames(self, case):
        names = super().getTestCaseNames(case)
        if ENGINE.name == "chromium":
            return names
        return [n for n in names if getattr(getattr(case, n), "every_engine", False)]


class Driven(unittest.TestCase):
    """A page at cls.url, driven as a modder would."""

    @classmethod
    def setUpClass(cls):
        cls.driver = shared_browser()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tilekit-page-")
        self.downloads = os.path.join(self.work, "downloads")
        os.mkdir(self.downloads)
        self.addCleanup(shutil.rmtree, self.work, True)
        self.downloads = ENGINE.page_afresh(self.downloads)
        d = self.driver
        d.set_window_size(1400, 950)
        # A page afresh: nothing this test keeps in the browser outlasts it.
        d.get(self.url)
        self.addCleanup(lambda: d.execute_script("localStorage.clear()"))
        self.wait_for(lambda: self.body("data-ready") == "1", "the page to be ready")
        self.addCleanup(self.no_faults)

    # ---- driving the page ------------------------------------------------

    def body(self, attribute):
        return self.driver.find_element(By.TAG_NAME, "body").get_attribute(attribute)

    def wait_for(self, ok, what, seconds=60):
        end = time.time() + seconds
        while time.time() < end:
            if ok():
                return
            time.sleep(0.03)
        self.fail("waited %d s for %s; messages: %s" % (seconds, what, self.messages()))

    def settle(self):
        self.wait_for(lambda: self.body("data-busy") == "0", "the page to be idle")

    def act(self, start):
        """Starts an action and waits until the page has finished it and
        anything it set going."""
        before = self.body("data-done")
        start()
        self.wait_for(lambda: self.body("data-done") != before and self.body("data-busy") == "0",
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

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).get_attribute("textContent")

    def no_faults(self):
        """Nothing went wrong in the page that no action caught: the page
        keeps it, as some engines' drivers give no log of the page."""
        self.assertIsNone(self.body("data-faults"))

    def downloaded(self, name):
        path = os.path.join(self.downloads, name)
        self.wait_for(lambda: ENGINE.finished(self.downloads, name), "download of " + name)
        data = read_bytes(path)
        os.remove(path)
        return data

    def no_downloads(self):
        time.sleep(0.5)
        self.assertEqual(os.listdir(self.downloads), [])

    def folder(self, name, *sources):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        for s in sources:
            shutil.copy(s, path)
        return path

    def open_sample(self):
        self.assertEqual(self.open(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat")), 0,
                         self.messages())

    def layout_block(self, block):
        return self.driver.execute_script(
            "return window.tilekitLayout.blocks.find((b) => b.block === arguments[0])", block)

    def point_of(self, block, column=None, scroll=True):
        """Where on the screen to press for a block's middle, or for one of
        its cells: the view is scrolled to bring it into sight first."""
        return self.driver.execute_script("""
            const b = window.tilekitLayout.blocks.find((c) => c.block === arguments[0]);
            let x = b.x + b.w / 2, y = b.y + b.h / 2;
            if (arguments[1]) {
              const cell = b.cells.find((c) => c.column === arguments[1]);
              x = cell.points.reduce((a, p) => a + p[0], 0) / 4;
              y = cell.points.reduce((a, p) => a + p[1], 0) / 4;
            }
            const img = document.querySelector(`#view [data-page="${b.page}"]`);
            const view = document.getElementById('view');
            const s = img.getBoundingClientRect().width / window.tilekitLayout.pages[b.page].width;
            let r = img.getBoundingClientRect();
            const v = view.getBoundingClientRect();
            if (arguments[2]) {
              view.scrollTop += (r.top + y * s) - (v.top + v.height / 2);
              view.scrollLeft += (r.left + x * s) - (v.left + v.width / 2);
              r = img.getBoundingClientRect();
            }
            return [Math.floor(r.left + (x + 0.25) * s), Math.floor(r.top + (y + 0.25) * s)];""",
            block, column, scroll)

    def press(self, points, keys=()):
        """A press at the first point, moves through the others, a release:
        the browser's own pointer input."""
        actions = ActionChains(self.driver)
        for k in keys:
            actions.key_down(k)
        actions.perform()
        a = ActionBuilder(self.driver)
        a.pointer_action.move_to_location(*points[0]).pointer_down()
        for p in points[1:]:
            a.pointer_action.move_to_location(*p)
        a.pointer_action.pointer_up()
        a.perform()
        actions = ActionChains(self.driver)
        for k in keys:
            actions.key_up(k)
        actions.perform()

    def click_at(self, point, keys=()):
        return self.act(lambda: self.press([point], keys))

    def choose_bit(self, value):
        select = Select(self.driver.find_element(By.ID, "bit"))
        if select.first_selected_option.get_attribute("value") == str(value):
            return
        self.act(lambda: select.select_by_value(str(value)))
        self.settle()

    def view_digest(self):
        return self.driver.execute_script("""
            return Promise.all([...document.querySelectorAll('#view img')].map(async (img) => {
              const data = new Uint8Array(await (await fetch(img.src)).arrayBuffer());
              const hash = await crypto.subtle.digest('SHA-256', data);
              return [...new Uint8Array(hash)].map((b) => b.toString(16).padStart(2, '0')).join('');
            }));""")

    def native_view_digest(self, dt1, palette, *flags):
        here = self.folder("view-%d" % time.monotonic_ns(), dt1, palette)
        status, out = native("tileview", here, os.path.basename(dt1), "-pal", os.path.basename(palette), *flags)
        self.assertEqual(status, 0, out)
        return hashlib.sha256(read_bytes(os.path.join(here, os.path.basename(dt1)[:-4] + "-view.png"))).hexdigest()

    def rip_natively(self, dt1, palette, name="rip", png=True):
        """tilerip's files of a DT1 in a folder of their own."""
        here = self.folder(name, dt1, palette)
        status, out = native("tilerip", here, os.path.basename(dt1), "-pal", os.path.basename(palette),
                             *(["-png"] if png else []))
        self.assertEqual(status, 0, out)
        return here

    def pack_natively(self, here, table, palette):
        status, out = native("tilepak", here, table, "-pal", palette)
        self.assertEqual(status, 0, out)
        return read_bytes(os.path.join(here, "NEW_%s.dt1" % os.path.splitext(table)[0]))

    def check_nothing_is_fetched_from_elsewhere(self):
        """The page's policy: a fetch to another origin is refused by the
        browser, which says which rule refused it."""
        elsewhere = serve(tempfile.mkdtemp(prefix="tilekit-elsewhere-"))
        self.addCleanup(elsewhere.server_close)
        self.addCleanup(elsewhere.shutdown)
        url = "http://127.0.0.1:%d/" % elsewhere.server_address[1]
        got = self.driver.execute_script("""
            let refused = null;
            document.addEventListener('securitypolicyviolation', (e) => { refused = e.effectiveDirective; });
            return fetch(arguments[0], {mode: 'no-cors'}).then(
              () => ['fetched', refused],
              (e) => new Promise((done) => setTimeout(() => done([e.name, refused]), 200)));""", url)
        self.assertEqual(got, ["TypeError", "connect-src"])
        # A worker started from a Blob, as the page starts its own, keeps the
        # page's policy.
        got = self.driver.execute_script("""
            const code = `fetch(${JSON.stringify(arguments[0])}, {mode: 'no-cors'}).then(
              () => postMessage('fetched'), (e) => postMessage(e.name))`;
            const worker = new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));
            return new Promise((done) => { worker.onmessage = (e) => done(e.data); });""", url)
        self.assertEqual(got, "TypeError")
        # The page works on.
        self.assertEqual(self.click("sample"), 0, self.messages())
        self.assertEqual(self.click("rip-png"), 0, self.messages())
        self.downloaded("sample-png.zip")

    # ---- rips and packs ------------------------------------------------------

    def downloaded_dt1(self, name="NEW_sample.dt1"):
        self.assertEqual(self.click("download-dt1"), 0, self.messages())
        return self.downloaded(name)

    def table_rows(self, text):
        return [line.split("\t") for line in text.split("\n")[1:] if line]

    def packed_with(self, rows, here, table="sample.txt", palette="palette.dat"):
        """tilepak's DT1 of the rows as a table beside tilerip's sheets."""
        heading = read_text(os.path.join(here, table)).split("\n")[0]
        write_bytes(os.path.join(here, table), ("\n".join([heading] + ["\t".join(r) for r in rows]) + "\n").encode())
        return self.pack_natively(here, table, palette)

    def rip_both_ways(self, dt1, palette):
        """Rips in the page as PNG and as PCX and compares each zip with the
        files native tilerip writes from the same DT1 and palette."""
        self.assertEqual(self.open(dt1, palette), 0, self.messages())
        base = os.path.basename(dt1)[:-4]
        for png, button in ((True, "rip-png"), (False, "rip-pcx")):
            with self.subTest(png=png):
                self.assertEqual(self.click(button), 0, self.messages())
                got = zipfile.ZipFile(io.BytesIO(self.downloaded("%s-%s.zip" % (base, "png" if png else "pcx"))))
                here = self.folder("native-%s-%s" % (base, png), dt1, palette)
                args = [os.path.basename(dt1), "-pal", os.path.basename(palette)] + (["-png"] if png else [])
                status, out = native("tilerip", here, *args)
                self.assertEqual(status, 0, out)
                want = files_of(here, skip=(os.path.basename(dt1), os.path.basename(palette)))
                self.assertEqual(sorted(got.namelist()), sorted(want))
                for name, data in want.items():
                    self.assertTrue(got.read(name) == data, name + " differs from tilerip's")
                self.assertEqual(self.messages(), out)

    def pack(self, sources, palette, table="tiles.txt"):
        """Packs in the page and natively; gives the page's messages."""
        paths = sources + [palette]
        self.assertIn(self.open(*paths), (0, 1), self.messages())
        page_status = self.click("pack")
        page_out = self.messages()
        here = self.folder("native-pack", *paths)
        status, out = native("tilepak", here, table, "-pal", os.path.basename(palette))
        self.assertEqual(page_status, status, page_out)
        self.assertTrue(page_out.startswith(out), page_out)
        base = os.path.splitext(os.path.basename(table))[0]
        if status == 0:
            self.assertTrue(self.downloaded("NEW_%s.dt1" % base) == read_bytes(os.path.join(here, "NEW_%s.dt1" % base)))
        else:
            self.no_downloads()
        return page_out


    # ---- the laid view ---------------------------------------------------------

    def native_laid(self, dt1, palette, seed):
        """tileview -lay's pages of a DT1 for a seed, in base64."""
        here = self.folder("laid-%d" % time.monotonic_ns(), dt1, palette)
        status, out = native("tileview", here, os.path.basename(dt1), "-pal", os.path.basename(palette),
                             "-lay", "-seed", str(seed))
        self.assertEqual(status, 0, out)
        stem = re.escape(os.path.basename(dt1)[:-4])
        pages = [n for n in os.listdir(here) if re.fullmatch(stem + r"-laid(-\d+)?\.png", n)]
        pages.sort(key=lambda n: int(re.search(r"(\d*)\.png$", n).group(1) or 1))
        return [base64.b64encode(read_bytes(os.path.join(here, n))).decode("ascii") for n in pages]

    def laid_differences(self, pages, box=None, animated=True):
        """The pixels of the laid view's pages as shown that differ from those given
        (PNG files in base64): for each page, how many and the first. A
        clear pixel is clear whatever its colour. Only within `box` [page,
        x, y, w, h] when given; without `animated`, the animated areas
        are left out."""
        return self.driver.execute_script("""
            const [pngs, box, animated] = arguments;
            return (async () => {
            // A page and the areas and the legend's line over it, as one.
            const canvases = [...document.querySelectorAll('#laid-view .page')].map((holder) => {
              const [page, ...parts] = holder.querySelectorAll('canvas');
              const whole = document.createElement('canvas');
              whole.width = page.width;
              whole.height = page.height;
              for (const c of [page, ...parts]) whole.getContext('2d').drawImage(c, Number(c.dataset.x), Number(c.dataset.y));
              return whole;
            });
            if (canvases.length !== pngs.length) return `${canvases.length} pages, not ${pngs.length}`;
            const out = [];
            const left = animated ? [] : window.tilekitLayout.areas.filter((a) => a.animated);
            for (let p = 0; p < pngs.length; p++) {
              const bytes = Uint8Array.from(atob(pngs[p]), (c) => c.charCodeAt(0));
              const want = await createImageBitmap(new Blob([bytes], {type: 'image/png'}),
                                                   {premultiplyAlpha: 'none', colorSpaceConversion: 'none'});
              const c = canvases[p];
              if (want.width !== c.width || want.height !== c.height) {
                out.push(`page ${p}: ${c.width} x ${c.height}, not ${want.width} x ${want.height}`);
                continue;
              }
              const t = document.createElement('canvas');
              t.width = want.width;
              t.height = want.height;
              t.getContext('2d').drawImage(want, 0, 0);
              const a = t.getContext('2d').getImageData(0, 0, t.width, t.height).data;
              const b = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
              let n = 0, first = null;
              for (let y = 0; y < c.height; y++) {
                for (let x = 0; x < c.width; x++) {
                  if (box && (p !== box[0] || x < box[1] || y < box[2] || x >= box[1] + box[3] || y >= box[2] + box[4])) continue;
                  if (left.some((r) => r.page === p && x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h)) continue;
                  const i = 4 * (y * c.width + x);
                  if (a[i + 3] !== b[i + 3] || (a[i + 3] && (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]))) {
                    n++;
                    if (!first) first = [x, y];
                  }
                }
              }
              out.push([n, first]);
            }
            return out;
            })();""", pages, box, animated)

    def assert_laid_as(self, pages, box=None, animated=True):
        self.assertEqual(self.laid_differences(pages, box, animated), [[0, None]] * len(pages))

    def laid_layout(self):
        return self.driver.execute_script("return window.tilekitLayout")

    def laid_point(self, index):
        """Where on the screen to press for the middle of block `index` of
        the laid layout, scrolled into sight."""
        return self.driver.execute_script("""
            const b = window.tilekitLayout.blocks[arguments[0]];
            const c = document.querySelector(`#laid-view canvas[data-page="${b.page}"]`);
            const view = document.getElementById('laid-view');
            let r = c.getBoundingClientRect();
            const s = r.width / c.width, v = view.getBoundingClientRect();
            view.scrollTop += (r.top + (b.y + b.h / 2) * s) - (v.top + v.height / 2);
            view.scrollLeft += (r.left + (b.x + b.w / 2) * s) - (v.left + v.width / 2);
            r = c.getBoundingClientRect();
            return [Math.floor(r.left + (b.x + b.w / 2) * s), Math.floor(r.top + (b.y + b.h / 2) * s)];""", index)

    def reduce_motion(self):
        """The page as a browser that asks for less motion shows it."""
        media = lambda features: self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "", "features": features})
        media([{"name": "prefers-reduced-motion", "value": "reduce"}])
        self.addCleanup(media, [])

    def type_into(self, element_id, text):
        field = self.driver.find_element(By.ID, element_id)
        field.clear()
        return self.act(lambda: field.send_keys(text + Keys.ENTER))


class Page(Driven):
    """The served page."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = serve(ARGS.site)
        cls.url = "http://127.0.0.1:%d/" % cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    @every_engine
    def test_nothing_is_fetched_from_elsewhere(self):
        self.check_nothing_is_fetched_from_elsewhere()

    @every_engine
    def test_rip_the_sample_both_ways(self):
        self.rip_both_ways(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))

    @every_engine
    def test_rip_a_generated_set_both_ways(self):
        here = self.folder("generated")
        subprocess.run([os.path.join(ARGS.native, "bench", "make_workload"), here, "100"],
                       check=True, capture_output=True)
        self.rip_both_ways(os.path.join(here, "work.dt1"), os.path.join(here, "palette.dat"))

    @every_engine
    def test_pack_what_tilerip_wrote_and_see_it(self):
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        sheets = [os.path.join(here, f) for f in os.listdir(here) if f.endswith(".png") or f == "sample.txt"]
        self.pack(sheets, os.path.join(here, "palette.dat"), table="sample.txt")
        # The view shows the packed tile set, which is the sample again.
        self.assertEqual(self.text("dt1-name"), "NEW_sample.dt1")
        packed = os.path.join(self.folder("packed"), "NEW_sample.dt1")
        shutil.copy(os.path.join(SAMPLE, "sample.dt1"), packed)
        self.assertEqual(self.view_digest(), [self.native_view_digest(packed, os.path.join(SAMPLE, "palette.dat"))])

    def test_a_pack_shows_the_blocks_it_changed(self):
        sample = os.path.join(SAMPLE, "sample.dt1")
        here = self.rip_natively(sample, os.path.join(SAMPLE, "palette.dat"))
        self.open_sample()
        lines = read_text(os.path.join(here, "sample.txt")).split("\n")
        row = lines[1 + 4].split("\t")
        row[5] = "-7"  # roof_y of block 4
        lines[1 + 4] = "\t".join(row)
        write_bytes(os.path.join(here, "sample.txt"), "\n".join(lines).encode())
        sheets = [os.path.join(here, f) for f in os.listdir(here) if f.endswith(".png")]
        self.assertEqual(self.open(os.path.join(here, "sample.txt"), *sheets), 0, self.messages())
        self.assertEqual(self.click("pack"), 0, self.messages())
        self.downloaded("NEW_sample.dt1")
        self.assertIn("1 block differs from the tile set open before: block 4\n", self.messages())
        marks = lambda: self.driver.execute_script(
            "return [...document.querySelectorAll('#view .overlay .changed-mark')].map((r) => +r.getAttribute('x'))")
        box = lambda k: self.layout_block(k)["x"] - 1.5
        self.assertEqual(marks(), [box(4)])
        # An edit of another block outlines it instead; undone, the block
        # the pack changed is outlined again.
        self.click_at(self.point_of(5))
        field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="roof_y"]')
        field.clear()
        self.assertEqual(self.act(lambda: field.send_keys("9" + Keys.ENTER)), 0, self.messages())
        self.settle()
        self.assertEqual(marks(), [box(5)])
        self.act(lambda: self.driver.find_element(By.ID, "undo").click())
        self.settle()
        self.assertEqual(marks(), [box(4)])

    def test_pack_a_zip_of_the_sheets(self):
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"), png=False)
        archive = os.path.join(self.work, "sheets.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for f in os.listdir(here):
                if f.endswith(".pcx") or f == "sample.txt":
                    z.write(os.path.join(here, f), "sample/" + f)
        self.assertEqual(self.open(archive, os.path.join(here, "palette.dat")), 0, self.messages())
        self.assertEqual(self.click("pack"), 0, self.messages())
        self.assertTrue(self.downloaded("NEW_sample.dt1") == read_bytes(os.path.join(SAMPLE, "sample.dt1")))

    def test_a_zip_inside_a_zip_is_not_opened(self):
        inner = os.path.join(self.work, "more.zip")
        with zipfile.ZipFile(inner, "w") as z:
            z.write(os.path.join(SAMPLE, "sample.dt1"), "sample.dt1")
        outer = os.path.join(self.work, "outer.zip")
        with zipfile.ZipFile(outer, "w") as z:
            z.write(inner, "sets/more.zip")
        self.assertEqual(self.open(outer), 1)
        self.assertEqual(self.messages(), "sets/more.zip in outer.zip: a zip inside a zip is not opened; "
                                          "unpack it and open it on its own\n")
        self.assertEqual(self.open(inner, os.path.join(SAMPLE, "palette.dat")), 0, self.messages())
        self.assertEqual(self.click("rip-png"), 0, self.messages())
        self.downloaded("sample-png.zip")

    def paint_case(self, name):
        folder = os.path.join(PAINT, name)
        return [os.path.join(folder, f) for f in os.listdir(folder)]

    def test_a_reordered_sheet_packs_by_colour(self):
        out = self.pack(self.paint_case("im-png8"), os.path.join(PAINT, "palette.dat"))
        self.assertIn("sheet tiles-fs.png: its palette was reordered by the program that saved it; "
                      "6280 pixels packed by colour\n", out)

    def test_a_refused_sheet_downloads_nothing(self):
        out = self.pack(self.paint_case("game/im-png-rgb-black"), os.path.join(PAINT, "game", "game.dat"))
        self.assertIn("which is colour 0 of palette game.dat, transparent in the game", out)
        self.assertEqual(self.body("data-status"), "1")

    def test_a_tile_set_of_no_blocks(self):
        empty = os.path.join(self.work, "none.dt1")
        write_bytes(empty, struct.pack("<ii", 7, 6) + bytes(260) + struct.pack("<ii", 0, 276) + b"xxxx")
        self.assertEqual(self.open(empty, os.path.join(SAMPLE, "palette.dat")), 0, self.messages())
        self.assertEqual(self.messages(), "none.dt1: 0 blocks drawn\n")
        self.assertEqual(self.view_digest(), [self.native_view_digest(empty, os.path.join(SAMPLE, "palette.dat"))])
        self.assertEqual(self.click("rip-png"), 0, self.messages())
        self.downloaded("none-png.zip")

    def test_a_file_that_is_no_dt1(self):
        bogus = os.path.join(self.work, "bogus.dt1")
        write_bytes(bogus, b"this is not a tile file at all, only words" * 20)
        palette = os.path.join(SAMPLE, "palette.dat")
        self.assertEqual(self.open(bogus, palette), 1)
        status, out = native("tileview", self.folder("bogus", bogus, palette), "bogus.dt1", "-pal", "palette.dat")
        self.assertEqual(status, 1)
        self.assertEqual(self.messages(), out)
        self.assertEqual(self.click("rip-png"), 1)
        status, out = native("tilerip", self.folder("bogus"), "bogus.dt1", "-pal", "palette.dat", "-png")
        self.assertEqual(self.messages(), out)
        self.no_downloads()
        # The page works on.
        self.assertEqual(self.open(os.path.join(SAMPLE, "sample.dt1")), 0, self.messages())
        self.assertEqual(self.click("rip-pcx"), 0, self.messages())
        self.downloaded("sample-pcx.zip")

    # ---- what a user sees -----------------------------------------------------------

    def looks(self, state):
        """Every control that shows text, and every scrollbar that takes
        room, as drawn: from screenshots, scrolled into sight in turn.
        Gives the faults found and how many bars were seen."""
        faults, seen, bars, bring = [], set(), 0, None
        for _ in range(40):
            items = self.driver.execute_script(LOOKS, bring, False)
            _, _, rows = ENGINE.grab() or png_rgba(self.driver.get_screenshot_as_png())
            if self.driver.execute_script(LOOKS, None, False) != items:
                continue
            bring = None
            for n, (kind, name, whole, box, ink) in enumerate(items):
                if n in seen:
                    continue
                if not whole:
                    bring = n if bring is None else bring
                    continue
                seen.add(n)
                counts = colours_in(rows, box)
                background = max(counts, key=counts.get)
                if kind == "bar":
                    bars += 1
                    if luminance(background) > 0.2:
                        faults.append("%s: the scrollbar of %s is light, %s" % (state, name, background.hex()))
                    continue
                text = max(colours_in(rows, ink), key=lambda c: contrast(c, background), default=background)
                ratio = contrast(text, background)
                if ratio < 4.5:
                    faults.append("%s: %s: text %s on %s, %.2f:1" % (state, name, text.hex(), background.hex(), ratio))
            if bring is None:
                self.driver.execute_script(LOOKS, None, True)
                return faults, bars
            if bring in seen:
                break
        self.fail("%s: controls never in sight: %s" % (state, [i[1] for n, i in enumerate(items) if n not in seen]))

    @every_engine
    def test_every_control_reads_and_no_scrollbar_is_light(self):
        faults = []
        for width in (1400, 480):
            self.driver.set_window_size(width, 950)
            # Opened anew, not reloaded: a reload keeps where the page was scrolled.
            self.driver.get(self.url)
            self.wait_for(lambda: self.body("data-ready") == "1", "the page to be ready again")
            found, _ = self.looks("%d px, nothing open" % width)
            faults += found
            self.open_sample()
            self.click_at(self.point_of(9))
            self.choose_bit(1)
            self.assertTrue(self.driver.find_element(By.ID, "flags").is_selected())
            found, bars = self.looks("%d px, the sample open with its flags" % width)
            faults += found
            if ENGINE.classic_scrollbars:
                self.assertGreater(bars, 0, "no scrollbar to judge at %d px" % width)
            if width == 1400:
                # The laid view's controls, all in sight at once.
                self.assertEqual(self.click("laid"), 0, self.messages())
                found, _ = self.looks("%d px, the sample laid out" % width)
                faults += found
                self.assertEqual(self.click("laid"), 0, self.messages())
            # The Bit list is as wide as its longest choice.
            need, have = self.driver.execute_script("""
                const s = document.getElementById("bit"), have = s.getBoundingClientRect().width;
                s.style.maxWidth = "none";
                const need = s.getBoundingClientRect().width;
                s.style.maxWidth = "";
                return [need, have];""")
            if have + 0.5 < need:
                faults.append("%d px: the Bit list is %.1f px wide; its longest choice needs %.1f" % (width, have, need))
        self.assertFalse(faults, "in %s:\n%s" % (ENGINE.name, "\n".join(faults)))

    # ---- the files as they are now ---------------------------------------------

    def test_a_palette_opened_after_the_tile_set_draws_it(self):
        sample = os.path.join(SAMPLE, "sample.dt1")
        self.assertEqual(self.open(sample), 0, self.messages())
        self.assertEqual(self.messages(), "sample.dt1 is open: open the act's palette (a .dat file) to draw this tile set\n")
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "#view .empty").text,
                         "Open the act's palette (a .dat file) to draw this tile set.")
        self.assertEqual(self.click("rip-png"), 1)
        self.assertNotIn("d2pal", self.messages())
        self.assertEqual(self.messages(), "open the act's palette (a .dat file) to rip this tile set\n")

        self.assertEqual(self.open(os.path.join(SAMPLE, "palette.dat")), 0, self.messages())
        self.assertEqual(self.view_digest(), [self.native_view_digest(sample, os.path.join(SAMPLE, "palette.dat"))])
        # Another palette: the picture is drawn again in its colours.
        other = os.path.join(self.work, "other.dat")
        write_bytes(other, bytes((b * 7 + 3) % 256 for b in read_bytes(os.path.join(SAMPLE, "palette.dat"))))
        self.assertEqual(self.open(other), 0, self.messages())
        self.assertEqual(self.view_digest(), [self.native_view_digest(sample, other)])
        # Forgotten, it is gone from the picture too.
        self.assertEqual(self.click("forget"), 0, self.messages())
        self.assertEqual(self.text("palette-name"), "none")
        self.assertEqual(self.view_digest(), [])
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "#view .empty").text,
                         "Open the act's palette (a .dat file) to draw this tile set.")

    def test_palettes_of_the_wrong_size_and_the_samples(self):
        short = os.path.join(self.work, "short.dat")
        write_bytes(short, read_bytes(os.path.join(SAMPLE, "palette.dat"))[:500])
        self.assertEqual(self.open(short), 1)
        self.assertEqual(self.messages(), "short.dat is 500 bytes: a palette file holds 256 colours in 768 bytes; not opened\n")
        long = os.path.join(self.work, "long.dat")
        write_bytes(long, read_bytes(os.path.join(SAMPLE, "palette.dat")) + b"\0")
        self.assertEqual(self.open(long), 1)
        self.assertEqual(self.messages(), "long.dat is 769 bytes: a palette file holds 256 colours in 768 bytes; not opened\n")
        self.assertEqual(self.text("palette-name"), "none")
        # A real palette is kept; the sample's never replaces it.
        game = os.path.join(PAINT, "game", "game.dat")
        self.assertEqual(self.open(game), 0, self.messages())
        self.assertEqual(self.click("sample"), 0, self.messages())
        self.assertEqual(self.text("palette-name"), "palette.dat")
        self.assertFalse(self.driver.find_element(By.ID, "forget").is_displayed())
        self.driver.refresh()
        self.wait_for(lambda: self.body("data-ready") == "1", "the page to be ready again")
        self.assertEqual(self.text("palette-name"), "game.dat")
        # After the sample, a tile set opened alone is drawn with the kept palette.
        self.assertEqual(self.click("sample"), 0, self.messages())
        tiles = os.path.join(self.folder("game-set"), "tiles.dt1")
        shutil.copy(os.path.join(PAINT, "game", "expect-untouched.dt1"), tiles)
        self.assertEqual(self.open(tiles), 0, self.messages())
        self.assertEqual(self.text("palette-name"), "game.dat")
        self.assertEqual(self.view_digest(), [self.native_view_digest(tiles, game)])

    def test_the_table_that_goes_with_the_sheets(self):
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        archive = os.path.join(self.work, "set.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.write(os.path.join(here, "sample.txt"), "sample.txt")
            for f in sorted(os.listdir(here)):
                if f.endswith(".png"):
                    z.write(os.path.join(here, f), f)
            z.writestr("readme.txt", "these are my tiles, have fun\n")
        self.assertEqual(self.open(archive, os.path.join(SAMPLE, "palette.dat")), 0, self.messages())
        self.assertEqual(self.text("table-name"), "sample.txt")
        self.assertEqual(self.click("pack"), 0, self.messages())
        self.assertTrue(self.downloaded("NEW_sample.dt1") == read_bytes(os.path.join(SAMPLE, "sample.dt1")))
        # A second set's table and sheets: which table is meant, the page asks.
        other = self.folder("other")
        for f in os.listdir(here):
            if f.endswith(".png") or f == "sample.txt":
                shutil.copy(os.path.join(here, f), os.path.join(other, f.replace("sample", "other")))
        self.assertEqual(self.click("clear"), 0, self.messages())
        self.assertEqual(self.open(*[os.path.join(here, f) for f in os.listdir(here) if f.endswith(".png") or f == "sample.txt"],
                                   *[os.path.join(other, f) for f in os.listdir(other)]), 0, self.messages())
        self.assertEqual(self.text("table-name"), "several could go with the sheets: pick one")
        self.assertEqual(self.click("pack"), 1)
        self.assertEqual(self.messages(), "several tables could go with these files (other.txt, sample.txt): "
                                          "pick the one to pack in the list of files\n")
        self.no_downloads()
        radio = self.driver.find_element(By.CSS_SELECTOR, '#table-list input[value="other.txt"]')
        self.act(radio.click)
        self.assertEqual(self.text("table-name"), "other.txt")
        self.assertEqual(self.click("pack"), 0, self.messages())
        self.downloaded("NEW_other.dt1")

    def test_files_are_removed_replaced_and_cleared(self):
        png = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"), "png")
        pcx = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"), "pcx", png=False)
        set_of = lambda folder, ext: [os.path.join(folder, f) for f in sorted(os.listdir(folder))
                                      if f.endswith(ext) or f == "sample.txt"]
        self.assertEqual(self.open(*set_of(png, ".png"), os.path.join(SAMPLE, "palette.dat")), 0, self.messages())
        self.assertEqual(self.click("pack"), 0, self.messages())
        self.downloaded("NEW_sample.dt1")
        # The PCX rip replaces the PNG sheets, and says so; the pack works.
        self.assertEqual(self.open(*set_of(pcx, ".pcx")), 0, self.messages())
        for code in ("fa", "fs", "wu", "wd"):
            self.assertIn("sample-%s.pcx replaces sample-%s.png: tilepak takes one sheet of a kind\n" % (code, code),
                          self.messages())
        sheets = [li.text for li in self.driver.find_elements(By.CSS_SELECTOR, "#sheet-names li span")]
        self.assertEqual(sheets, ["sample-fa.pcx", "sample-fs.pcx", "sample-wd.pcx", "sample-wu.pcx"])
        self.assertEqual(self.click("pack"), 0, self.messages())
        self.assertTrue(self.downloaded("NEW_sample.dt1") == read_bytes(os.path.join(SAMPLE, "sample.dt1")))
        # A sheet removed: the pack says what it lacks, as tilepak does.
        remove = self.driver.find_element(By.CSS_SELECTOR, '#sheet-names .remove[data-name="sample-wu.pcx"]')
        self.act(remove.click)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#sheet-names li")), 3)
        self.assertEqual(self.click("pack"), 1)
        self.assertIn("sample-wu.pcx could not be loaded", self.messages())
        # A dozen files, and the messages still in sight.
        self.assertEqual(self.click("clear"), 0, self.messages())
        self.assertEqual(self.text("sheet-count"), "none")
        self.assertEqual(self.text("dt1-name"), "none")
        extra = self.folder("more")
        for n in range(3):
            for f in os.listdir(png):
                if f.endswith(".png") or f == "sample.txt":
                    shutil.copy(os.path.join(png, f), os.path.join(extra, f.replace("sample", "set%d" % n)))
        self.open(*[os.path.join(extra, f) for f in sorted(os.listdir(extra))])
        self.assertEqual(self.text("sheet-count"), "12 sheets")
        if ARGS.shots:
            self.driver.save_screenshot(os.path.join(ARGS.shots, "files-card.png"))
        messages = self.driver.find_element(By.ID, "messages").rect
        self.assertLess(messages["y"] + 40, self.driver.execute_script("return window.innerHeight"))

    def test_names_in_upper_case_are_found_as_windows_finds_them(self):
        here = self.folder("upper", os.path.join(SAMPLE, "palette.dat"))
        shutil.copy(os.path.join(SAMPLE, "sample.dt1"), os.path.join(here, "act4_diab_walls.dt1"))
        status, out = native("tilerip", here, "act4_diab_walls.dt1", "-pal", "palette.dat")
        self.assertEqual(status, 0, out)
        upper = self.folder("UPPER")
        for f in os.listdir(here):
            if f.endswith(".pcx") or f.endswith(".txt"):
                shutil.copy(os.path.join(here, f), os.path.join(upper, f.upper()))
        self.assertEqual(self.open(*[os.path.join(upper, f) for f in os.listdir(upper)],
                                   os.path.join(here, "palette.dat")), 0, self.messages())
        self.assertEqual(self.click("pack"), 0, self.messages())
        self.assertTrue(self.downloaded("NEW_ACT4_DIAB_WALLS.dt1") == read_bytes(os.path.join(SAMPLE, "sample.dt1")))

    def test_one_tile_set_at_a_time(self):
        second = os.path.join(self.folder("two"), "second.dt1")
        shutil.copy(os.path.join(SAMPLE, "sample.dt1"), second)
        self.assertEqual(self.open(os.path.join(SAMPLE, "sample.dt1"), second, os.path.join(SAMPLE, "palette.dat")), 1)
        self.assertIn("second.dt1 not opened: one tile set at a time, and sample.dt1 is open\n", self.messages())
        self.assertEqual(self.text("dt1-name"), "sample.dt1")

    def test_names_are_shown_as_they_are(self):
        here = self.folder("names")
        for name in ("café.dt1", 'a"b.dt1'):
            shutil.copy(os.path.join(SAMPLE, "sample.dt1"), os.path.join(here, name))
            self.assertEqual(self.open(os.path.join(here, name), os.path.join(SAMPLE, "palette.dat")), 0, self.messages())
            self.assertEqual(self.text("dt1-name"), name)
            self.assertEqual(len(self.driver.execute_script("return window.tilekitLayout.blocks")), 14)
            self.assertEqual(self.click("rip-png"), 0, self.messages())
            self.assertIn("opening %s\n" % name, self.messages())
            # The browser keeps " out of the names it saves, for Windows.
            self.downloaded(name[:-4].replace('"', "_") + "-png.zip")

    def test_actions_that_overlap_leave_nothing_running(self):
        self.open_sample()
        switch = self.driver.find_element(By.ID, "flags")
        before = self.body("data-done")
        ActionChains(self.driver).double_click(switch).perform()
        self.wait_for(lambda: int(self.body("data-done")) >= int(before) + 2 and self.body("data-busy") == "0",
                      "both drawings")
        time.sleep(0.8)
        self.assertTrue(self.driver.find_element(By.ID, "busy").get_attribute("hidden"))
        self.assertFalse(switch.is_selected())
        self.assertEqual(self.view_digest(), [self.native_view_digest(os.path.join(SAMPLE, "sample.dt1"),
                                                                      os.path.join(SAMPLE, "palette.dat"))])

    def test_the_keyboard_reaches_every_control(self):
        body = self.driver.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.TAB)
        active = self.driver.switch_to.active_element
        self.assertEqual(active.get_attribute("id"), "open-files")
        self.assertNotEqual(active.value_of_css_property("outline-style"), "none")
        self.open_sample()
        seen = []
        for _ in range(60):
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
            a = self.driver.switch_to.active_element
            seen.append(a.get_attribute("id") or a.get_attribute("data-zoom") or a.get_attribute("data-background")
                        or a.get_attribute("class"))
            self.assertNotEqual(a.get_attribute("id"), "open", "the hidden file input takes no focus")
        for wanted in ("sample", "download-dt1", "download-table", "rip-png", "rip-pcx", "flags", "bit",
                       "1", "2", "fit", "dark", "light", "checker", "view", "swatches", "download-gpl"):
            self.assertIn(wanted, seen)
        # Keys choose a bit and move between blocks.
        self.driver.find_element(By.ID, "view").click()
        self.act(lambda: self.driver.switch_to.active_element.send_keys("1"))
        self.settle()
        self.assertEqual(Select(self.driver.find_element(By.ID, "bit")).first_selected_option.get_attribute("value"), "1")
        self.driver.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
        self.assertNotEqual(self.body("data-selected"), "")

    def test_the_background_is_kept(self):
        self.driver.find_element(By.CSS_SELECTOR, '[data-background="light"]').click()
        self.driver.refresh()
        self.wait_for(lambda: self.body("data-ready") == "1", "the page to be ready again")
        self.assertIn("bg-light", self.driver.find_element(By.ID, "view").get_attribute("class"))

    def test_a_narrow_window_shows_the_picture_first(self):
        self.driver.set_window_size(480, 900)
        self.open_sample()
        height = self.driver.execute_script("return window.innerHeight")
        img = self.driver.find_element(By.CSS_SELECTOR, "#view img").rect
        self.assertLess(img["y"], height / 2)
        view = self.driver.find_element(By.ID, "view")
        self.assertLess(view.rect["height"], height)
        self.click_at(self.point_of(9))
        self.assertEqual(self.body("data-selected"), "9")
        details = self.driver.find_element(By.ID, "details").rect
        self.assertGreaterEqual(details["y"], 0)
        self.assertLess(details["y"] + 40, height)
        if ARGS.shots:
            self.driver.save_screenshot(os.path.join(ARGS.shots, "narrow.png"))

    # ---- the laid view -------------------------------------------------------------

    @every_engine
    def test_the_laid_view_is_tileviews_picture_for_every_seed(self):
        sample, palette = os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat")
        # Chromium can ask for less motion: the animated floors then stay at
        # their first frame, as tileview draws them; elsewhere they are
        # paused where they are and left out.
        whole = ENGINE.name == "chromium"
        if whole:
            self.reduce_motion()
        self.open_sample()
        self.assertEqual(self.click("laid"), 0, self.messages())
        self.assertEqual(self.messages(), "sample.dt1 laid out: floors 8 x 8 with seed 1\n")
        play = self.driver.find_element(By.ID, "play")
        if not whole:
            play.click()
        self.assertEqual(play.get_attribute("aria-pressed"), "false")
        self.assertEqual(self.body("data-seed"), "1")
        self.assert_laid_as(self.native_laid(sample, palette, 1), animated=whole)
        if whole:
            self.assertEqual(self.body("data-frame"), "0")
        # Every diamond, each block once in its group's strip, the walls.
        blocks = self.laid_layout()["blocks"]
        self.assertEqual(len(blocks), 4 * 64 + 9 + 5)
        self.assertEqual({tuple(sorted(b)) for b in blocks}, {("block", "h", "page", "w", "x", "y")})

        # A Shuffle, then a seed typed: tileview's picture of each, its
        # legend's line too.
        self.assertEqual(self.click("shuffle"), 0, self.messages())
        seed = self.body("data-seed")
        self.assertNotEqual(seed, "1")
        self.assertEqual(self.messages(), "sample.dt1 laid out: floors 8 x 8 with seed %s\n" % seed)
        self.assertEqual(self.driver.find_element(By.ID, "seed").get_attribute("value"), seed)
        self.assert_laid_as(self.native_laid(sample, palette, seed), animated=whole)
        self.assertEqual(self.type_into("seed", "4294967295"), 0, self.messages())
        self.assertEqual(self.body("data-seed"), "4294967295")
        self.assert_laid_as(self.native_laid(sample, palette, 4294967295), animated=whole)
        for refused in ("4294967296", "-1", "1e3"):
            self.assertEqual(self.type_into("seed", refused), 1)
            self.assertEqual(self.messages(), "seed: %s is not a whole number from 0 to 4294967295: nothing was changed\n" % refused)
        self.assertEqual(self.body("data-seed"), "4294967295")

        # The set opened again is drawn whole for the seed shown: its blocks
        # lie where the Shuffle put them.
        shuffled = self.laid_layout()["blocks"]
        self.open_sample()
        self.assertEqual(self.messages().splitlines()[-1], "sample.dt1 laid out: floors 8 x 8 with seed 4294967295")
        self.assertEqual(self.laid_layout()["blocks"], shuffled)
        # Back to the grid.
        self.assertEqual(self.click("laid"), 0, self.messages())
        self.assertTrue(self.driver.find_element(By.ID, "view").is_displayed())
        self.assertEqual(len(self.laid_layout()["blocks"]), 14)

    def test_the_laid_view_follows_block_actions(self):
        sample, palette = os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat")
        self.reduce_motion()
        self.open_sample()
        self.click_at(self.point_of(0))
        self.assertEqual(self.click("delete-blocks"), 0, self.messages())
        self.assertEqual(self.body("data-blocks"), "13")
        self.assertEqual(self.click("laid"), 0, self.messages())
        # tilepick's file of the blocks left, under the set's own name, as
        # the page draws it.
        here = self.folder("picked", sample)
        status, out = native("tilepick", here, "picked.dt1", "sample.dt1", "-blocks", "1-13")
        self.assertEqual(status, 0, out)
        shutil.copy(os.path.join(here, "picked.dt1"), os.path.join(self.folder("as-named"), "sample.dt1"))
        self.assert_laid_as(self.native_laid(os.path.join(self.work, "as-named", "sample.dt1"), palette, 1))

    def commit_field(self, name, value):
        field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="%s"]' % name)
        field.clear()
        return self.act(lambda: field.send_keys(value + Keys.ENTER))

    def test_animated_floors_play_in_the_order_of_their_frames(self):
        sample, palette = os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat")
        self.open_sample()
        # The sample's animated floors are blocks 6, 7 and 8, each frame 1;
        # block 7 as frame 0 plays first.
        self.click_at(self.point_of(7))
        self.assertEqual(self.commit_field("frame_rarity", "0"), 0, self.messages())
        self.assertEqual(self.click("laid"), 0, self.messages())
        play, rate = self.driver.find_element(By.ID, "play"), self.driver.find_element(By.ID, "rate")
        self.assertEqual(play.get_attribute("aria-pressed"), "true")
        self.assertEqual(rate.get_attribute("value"), "10")

        def frames_in(seconds):
            """Frames shown and seconds gone by the page's own clock."""
            read = "return [performance.now(), Number(document.body.dataset.frame)]"
            t0, f0 = self.driver.execute_script(read)
            time.sleep(seconds)
            t1, f1 = self.driver.execute_script(read)
            return f1 - f0, (t1 - t0) / 1000
        frames, seconds = frames_in(1.5)
        self.assertLessEqual(abs(frames - 10 * seconds), 2, (frames, seconds))
        rate.clear()
        rate.send_keys("4" + Keys.ENTER)
        frames, seconds = frames_in(1.5)
        self.assertLessEqual(abs(frames - 4 * seconds), 2, (frames, seconds))
        self.assertEqual(self.type_into("rate", "0"), 1)
        self.assertEqual(self.messages(), "frames a second: 0 is not a whole number from 1 to 60: nothing was changed\n")
        self.assertEqual(rate.get_attribute("value"), "4")

        play.click()
        self.assertEqual(play.get_attribute("aria-pressed"), "false")
        frame = int(self.body("data-frame"))
        time.sleep(0.4)
        self.assertEqual(int(self.body("data-frame")), frame)
        # Paused, every diamond of the area shows the frame come to, in
        # the order of the frame numbers: as tileview draws the set whose
        # first frame that one is.
        shown = [7, 6, 8][frame % 3]
        layout = self.laid_layout()
        area = next(a for a in layout["areas"] if a["animated"])
        self.assertEqual([b["block"] for b in layout["blocks"][area["first"]:area["first"] + 64]], [shown] * 64)
        here = self.rip_natively(sample, palette)
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        rows[7][11] = "0"
        rows[shown][11] = "-1"
        first = self.folder("first-frame")
        write_bytes(os.path.join(first, "sample.dt1"), self.packed_with(rows, here))
        self.assert_laid_as(self.native_laid(os.path.join(first, "sample.dt1"), palette, 1),
                            box=[area["page"], area["x"], area["y"], area["w"], area["h"]])

    def test_a_diamond_picks_its_block_and_edits_lay_the_set_again(self):
        here = self.folder("grouped")
        subprocess.run([os.path.join(ARGS.native, "bench", "make_workload"), here, "20", "4"],
                       check=True, capture_output=True)
        dt1, palette = os.path.join(here, "work.dt1"), os.path.join(here, "palette.dat")
        self.reduce_motion()
        self.assertEqual(self.open(dt1, palette), 0, self.messages())
        self.assertEqual(self.click("laid"), 0, self.messages())
        layout = self.laid_layout()
        self.assertEqual(len(layout["pages"]), 2)
        # A diamond of the first area that differs from the one drawn before it.
        area = next(a for a in layout["areas"] if not a["animated"])
        places = range(area["first"], area["first"] + 64)
        diamond = next(i for i in places if layout["blocks"][i]["block"] != layout["blocks"][area["first"]]["block"])
        floor = layout["blocks"][diamond]["block"]
        self.click_at(self.laid_point(diamond))
        self.assertEqual(self.body("data-selected"), str(floor))
        self.assertEqual(self.text("details-title"), "Block %d" % floor)
        if ARGS.shots:
            # The group's strip, and where the variant picked lies in its area.
            self.driver.set_window_size(1400, 1500)
            self.driver.execute_script("""
                const v = document.getElementById('laid-view');
                v.scrollLeft = 0;
                v.scrollTop = arguments[0];""", area["y"] - 130)
            self.driver.save_screenshot(os.path.join(ARGS.shots, "web-laid.png"))
            self.driver.set_window_size(1400, 950)
        self.assertEqual(self.commit_field("frame_rarity", "0"), 0, self.messages())
        # The roof, block 49, at roof_y 40, raised to 100.
        roof = next(i for i, b in enumerate(self.laid_layout()["blocks"]) if b["block"] == 49)
        self.click_at(self.laid_point(roof))
        self.assertEqual(self.body("data-selected"), "49")
        self.assertEqual(self.commit_field("roof_y", "100"), 0, self.messages())
        self.assertTrue(self.messages().startswith("roof_y of block 49: 100\n"), self.messages())

        ripped = self.rip_natively(dt1, palette)
        rows = self.table_rows(read_text(os.path.join(ripped, "work.txt")))
        self.assertEqual(rows[49][5], "40")
        rows[floor][11] = "0"
        rows[49][5] = "100"
        edited = self.folder("edited")
        write_bytes(os.path.join(edited, "work.dt1"), self.packed_with(rows, ripped, "work.txt"))
        self.assert_laid_as(self.native_laid(os.path.join(edited, "work.dt1"), palette, 1))
        self.assertNotIn(floor, [b["block"] for b in self.laid_layout()["blocks"][area["first"]:area["first"] + 64]])

    # ---- the view and its blocks -------------------------------------------------

    def test_the_flags_switch_changes_the_view(self):
        self.open_sample()
        plain = self.view_digest()
        self.assertEqual(plain, [self.native_view_digest(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))])
        self.assertEqual(self.click("flags"), 0, self.messages())
        self.assertEqual(self.view_digest(), [self.native_view_digest(os.path.join(SAMPLE, "sample.dt1"),
                                                                      os.path.join(SAMPLE, "palette.dat"), "-flags")])

    def test_a_click_on_a_block_shows_its_row(self):
        self.open_sample()
        self.click_at(self.point_of(9))
        self.assertFalse(self.driver.find_element(By.ID, "details").get_attribute("hidden"))
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"), png=False)
        row = read_text(os.path.join(here, "sample.txt")).splitlines()[10].split("\t")
        shown = [dd.get_attribute("textContent") if not dd.find_elements(By.TAG_NAME, "input") else
                 dd.find_element(By.TAG_NAME, "input").get_attribute("value")
                 for dd in self.driver.find_elements(By.CSS_SELECTOR, "#row-fields dd")]
        self.assertEqual(shown[:12], row[:12])
        self.assertEqual("0x" + shown[12], row[12])
        flags = [i.get_attribute("value") for i in self.driver.find_elements(By.CSS_SELECTOR, "#flag-grid td input")]
        self.assertEqual(flags, row[13:])
        self.assertEqual([td.get_attribute("data-column") for td in self.driver.find_elements(By.CSS_SELECTOR, "#flag-grid td")],
                         FLAG_COLUMNS)
        self.assertEqual(self.body("data-selected"), "9")
        if ARGS.shots:
            self.driver.save_screenshot(os.path.join(ARGS.shots, "web-page.png"))
        # A tile set opened after it has no block picked.
        self.assertEqual(self.open(os.path.join(SAMPLE, "sample.dt1")), 0, self.messages())
        self.assertTrue(self.driver.find_element(By.ID, "details").get_attribute("hidden"))
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, ".selected-mark"), [])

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
        self.assertEqual(self.text("dt1-name"), "sample.dt1")
        self.assertEqual(len(self.view_digest()), 1)

    def test_the_palette_is_remembered(self):
        self.open(os.path.join(SAMPLE, "palette.dat"))
        self.driver.refresh()
        self.wait_for(lambda: self.body("data-ready") == "1", "the page to be ready again")
        self.assertEqual(self.text("palette-name"), "palette.dat")
        self.click("forget")
        self.assertEqual(self.text("palette-name"), "none")

    def test_the_palette_for_paint_programs(self):
        self.open_sample()
        raw = read_bytes(os.path.join(SAMPLE, "palette.dat"))
        rgb = b"".join(bytes((raw[3 * i + 2], raw[3 * i + 1], raw[3 * i])) for i in range(256))
        self.driver.find_element(By.ID, "download-act").click()
        self.assertEqual(self.downloaded("palette.act"), rgb + b"\x01\x00\x00\x00")
        self.driver.find_element(By.ID, "download-pal").click()
        pal = self.downloaded("palette.pal").decode().split("\r\n")
        self.assertEqual(pal[:3], ["JASC-PAL", "0100", "256"])
        self.assertEqual([tuple(map(int, line.split())) for line in pal[3:259]],
                         [tuple(rgb[3 * i:3 * i + 3]) for i in range(256)])
        swatch = self.driver.find_element(By.CSS_SELECTOR, '#swatches [data-entry="0"]')
        self.assertIn("transparent", swatch.get_attribute("title"))
        # A pixel of the view shows its entry.
        self.click_at(self.point_of(0))
        self.assertRegex(self.text("swatch-info"), r"^pixel \d+, \d+: entry \d+: \(\d+, \d+, \d+\)")
        self.driver.find_element(By.ID, "download-gpl").click()
        gpl = self.downloaded("palette.gpl")
        if not (shutil.which("gimp-console") or shutil.which("gimp")):
            self.skipTest("GIMP is not installed to read the .gpl file")
        self.assertEqual(gimp_palette(gpl), [tuple(rgb[3 * i:3 * i + 3]) for i in range(256)])

    # ---- editing ----------------------------------------------------------------

    def edit_cells(self, points, keys=()):
        return self.act(lambda: self.press(points, keys))

    @every_engine
    def test_a_bit_toggled_on_the_picture_packs_as_tilepak_does(self):
        self.open_sample()
        palette = os.path.join(SAMPLE, "palette.dat")
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), palette)
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        kinds = {r[1]: int(r[0]) for r in reversed(rows)}
        self.choose_bit(1)
        self.assertTrue(self.driver.find_element(By.ID, "flags").is_selected())
        opened = read_bytes(os.path.join(SAMPLE, "sample.dt1"))
        for code, column in (("fs", "23"), ("wu", "11"), ("wd", "55")):
            with self.subTest(sheet=code):
                block = kinds[code]
                self.assertEqual(self.edit_cells([self.point_of(block, column)]), 0, self.messages())
                self.assertEqual(self.body("data-edits"), "1")
                got = self.downloaded_dt1()
                want_rows = [r[:] for r in rows]
                i = 13 + FLAG_COLUMNS.index(column)
                want_rows[block][i] = str(int(want_rows[block][i]) ^ 1)
                self.assertTrue(got == self.packed_with(want_rows, here))
                # The one byte that changed is the flag byte the column names.
                self.assertEqual(len(got), len(opened))
                changed = [k for k in range(len(got)) if got[k] != opened[k]]
                self.assertEqual(changed, [276 + 96 * block + 40 + FLAG_BYTE[column]])
                self.act(lambda: self.driver.find_element(By.ID, "undo").click())
                self.assertEqual(self.body("data-edits"), "0")

    def test_a_stroke_across_two_blocks_sets_exactly_its_cells(self):
        self.open_sample()
        self.choose_bit(32)
        path = [(0, "31"), (0, "32"), (0, "33"), (3, "31"), (3, "32")]
        # The cells of block 0 then block 3 lie side by side on the page.
        self.point_of(0, "33")
        points = [self.point_of(b, c, scroll=False) for b, c in path]
        self.assertEqual(self.edit_cells(points), 0, self.messages())
        self.assertEqual(self.body("data-edits"), "1")
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        self.click("download-table")
        edited = self.table_rows(self.downloaded("sample.txt").decode())
        differ = [(b, FLAG_COLUMNS[i - 13]) for b in range(len(rows)) for i in range(38) if rows[b][i] != edited[b][i]]
        want = [(b, c) for b, c in path if not int(rows[b][13 + FLAG_COLUMNS.index(c)]) & 32]
        self.assertEqual(sorted(differ), sorted(want))
        for b, c in want:
            i = 13 + FLAG_COLUMNS.index(c)
            self.assertEqual(int(edited[b][i]), int(rows[b][i]) | 32)

    @every_engine
    def test_field_edits_checked_against_what_they_store(self):
        self.open_sample()
        self.click_at(self.point_of(2))
        def commit(name, value):
            field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="%s"]' % name)
            field.clear()
            return self.act(lambda: field.send_keys(value + Keys.ENTER))
        self.assertEqual(commit("roof_y", "-1"), 0, self.messages())
        self.assertEqual(commit("unknown", "2a"), 0, self.messages())
        self.assertEqual(self.body("data-edits"), "2")
        self.assertEqual(commit("tile_sound", "300"), 1)
        self.assertEqual(self.messages(), "tile_sound: 300 does not fit: it holds 0 to 255 (a byte): nothing was changed\n")
        self.assertEqual(self.body("data-edits"), "2")
        self.assertEqual(commit("roof_y", "40000"), 1)
        self.assertIn("roof_y holds -32768 to 32767 (a signed 16-bit value)", self.messages().replace("it holds", "roof_y holds"))
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, '#details input[name="roof_y"]').get_attribute("value"), "-1")
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        self.click("download-table")
        edited = self.table_rows(self.downloaded("sample.txt").decode())
        rows[2][5] = "-1"
        rows[2][12] = "0x0000002A"
        self.assertEqual(edited, rows)
        self.assertTrue(self.downloaded_dt1() == self.packed_with(rows, here))

    def test_a_rectangle_selects_and_a_field_is_set_on_all(self):
        self.open_sample()
        a, b = self.layout_block(0), self.layout_block(3)
        self.point_of(0)
        corners = self.driver.execute_script("""
            const img = document.querySelector('#view img[data-page="0"]');
            const r = img.getBoundingClientRect(), s = r.width / img.naturalWidth;
            return [[Math.floor(r.left + (arguments[0] - 4) * s), Math.floor(r.top + (arguments[1] - 4) * s)],
                    [Math.floor(r.left + (arguments[2] + 4) * s), Math.floor(r.top + (arguments[3] + 4) * s)]];""",
            a["x"], a["y"], b["x"] + b["w"], b["y"] + b["h"])
        mid = [(corners[0][0] + corners[1][0]) // 2, (corners[0][1] + corners[1][1]) // 2]
        self.act(lambda: self.press([corners[0], mid, corners[1]]))
        self.assertEqual(sorted(map(int, self.body("data-selected").split(","))), [0, 3])
        field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="frame_rarity"]')
        field.clear()
        self.assertEqual(self.act(lambda: field.send_keys("7" + Keys.ENTER)), 0, self.messages())
        self.assertEqual(self.body("data-edits"), "1")
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        rows[0][11] = rows[3][11] = "7"
        self.click("download-table")
        self.assertEqual(self.table_rows(self.downloaded("sample.txt").decode()), rows)

    def test_a_floor_made_a_wall_keeps_its_sheet_and_says_so(self):
        self.open_sample()
        self.click_at(self.point_of(1))
        field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="orientation"]')
        field.clear()
        self.assertEqual(self.act(lambda: field.send_keys("1" + Keys.ENTER)), 0, self.messages())
        self.assertEqual(self.text("orientation-meaning"), "left wall")
        self.wait_for(lambda: self.driver.find_element(By.ID, "kind-note").is_displayed(), "the note")
        self.assertIn("block 1: its fields now make it a block of the wu sheet; it keeps pcx_file fs, as tilepak does: "
                      "its pixels are still taken from the fs sheet\n", self.messages())
        self.assertIn("it keeps pcx_file fs", self.text("kind-note"))
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        rows[1][8] = "1"
        self.assertTrue(self.downloaded_dt1() == self.packed_with(rows, here))

    @every_engine
    def test_a_bit_on_three_blocks_then_undone_and_redone(self):
        self.open_sample()
        opened = read_bytes(os.path.join(SAMPLE, "sample.dt1"))
        self.click_at(self.point_of(0))
        self.click_at(self.point_of(1), keys=(Keys.SHIFT,))
        self.click_at(self.point_of(2), keys=(Keys.CONTROL,))
        self.assertEqual(self.body("data-selected"), "0,1,2")
        self.choose_bit(4)
        self.assertEqual(self.body("data-selected"), "0,1,2")
        self.assertEqual(self.act(self.driver.find_element(By.CSS_SELECTOR, '#flag-grid td[data-column="33"]').click),
                         0, self.messages())
        self.assertEqual(self.body("data-edits"), "1")
        edited = self.downloaded_dt1()
        for b in range(14):
            value = edited[276 + 96 * b + 40 + FLAG_BYTE["33"]]
            self.assertEqual(bool(value & 4), b in (0, 1, 2) or bool(opened[276 + 96 * b + 40 + FLAG_BYTE["33"]] & 4), b)
        self.assertEqual(self.act(lambda: ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("z").key_up(Keys.CONTROL).perform()), 0)
        self.assertEqual(self.body("data-edits"), "0")
        self.assertTrue(self.downloaded_dt1() == opened)
        self.assertEqual(self.act(lambda: ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("y").key_up(Keys.CONTROL).perform()), 0)
        self.assertEqual(self.body("data-edits"), "1")
        self.assertTrue(self.downloaded_dt1() == edited)
        # One block reverted on its own.
        self.choose_bit(0)
        self.click_at(self.point_of(1))
        self.assertEqual(self.click("revert"), 0, self.messages())
        self.assertEqual(self.body("data-edits"), "2")
        reverted = self.downloaded_dt1()
        at = 276 + 96 * 1 + 40 + FLAG_BYTE["33"]
        self.assertEqual(reverted[at], opened[at])
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#view .changed-mark")), 2)

    def test_the_overlay_changes_only_the_cells_that_have_the_bit(self):
        # Room for the whole page, whose screenshot is of what is in sight.
        self.driver.set_window_size(1500, 1700)
        self.open_sample()
        self.assertEqual(self.click("flags"), 0, self.messages())
        view = self.driver.find_element(By.ID, "view")
        self.driver.execute_script("arguments[0].scrollTop = 0; arguments[0].scrollLeft = 0", view)
        page = self.driver.find_element(By.CSS_SELECTOR, "#view .page")
        ActionChains(self.driver).move_to_element(self.driver.find_element(By.TAG_NAME, "h1")).perform()
        before = png_rgba(page.screenshot_as_png)
        self.choose_bit(2)
        ActionChains(self.driver).move_to_element(self.driver.find_element(By.TAG_NAME, "h1")).perform()
        after = png_rgba(page.screenshot_as_png)
        layout = self.driver.execute_script("return window.tilekitLayout")
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        with_bit = [c["points"] for b in layout["blocks"] for i, c in enumerate(b["cells"])
                    if int(rows[b["block"]][13 + i]) & 2]
        self.assertTrue(with_bit)
        width, height, a = before
        _, _, b = after
        self.assertEqual((width, height), (layout["pages"][0]["width"], layout["pages"][0]["height"]))
        changed = hits = 0
        for y in range(height):
            if a[y] == b[y]:
                continue
            for x in range(width):
                if a[y][4 * x:4 * x + 4] != b[y][4 * x:4 * x + 4]:
                    changed += 1
                    self.assertTrue(any(inside(p, x, y) for p in with_bit), "pixel %d, %d" % (x, y))
        for p in with_bit:
            x, y = int(p[3][0]) + 16, int(p[0][1]) + 8
            if y < height and x < width:
                hits += a[y][4 * x:4 * x + 4] != b[y][4 * x:4 * x + 4]
        self.assertGreater(changed, 0)
        self.assertGreater(hits, 0)

    def test_a_sheet_opened_under_its_rip_name_replaces_the_ripped_one(self):
        palette = os.path.join(PAINT, "palette.dat")
        tiles = os.path.join(self.folder("tiles"), "tiles.dt1")
        shutil.copy(os.path.join(PAINT, "expect-untouched.dt1"), tiles)
        self.assertEqual(self.open(tiles, palette), 0, self.messages())
        self.click_at(self.point_of(0))
        field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="roof_y"]')
        field.clear()
        self.assertEqual(self.act(lambda: field.send_keys("12" + Keys.ENTER)), 0, self.messages())
        sheet = os.path.join(PAINT, "im-png8", "tiles-fs.png")
        self.assertEqual(self.open(sheet), 0, self.messages())
        self.assertIn("tiles-fs.png replaces the ripped sheet\n", self.messages())
        self.assertEqual(self.body("data-edits"), "2")
        here = self.rip_natively(tiles, palette)
        shutil.copy(sheet, here)
        rows = self.table_rows(read_text(os.path.join(here, "tiles.txt")))
        rows[0][5] = "12"
        self.assertTrue(self.downloaded_dt1("NEW_tiles.dt1") == self.packed_with(rows, here, "tiles.txt"))
        # Undone, the ripped sheet is back.
        self.act(lambda: self.driver.find_element(By.ID, "undo").click())
        self.assertEqual(self.body("data-edits"), "1")
        here = self.rip_natively(tiles, palette, "again")
        self.assertTrue(self.downloaded_dt1("NEW_tiles.dt1") == self.packed_with(rows, here, "tiles.txt"))

    def test_a_sheet_tilepak_refuses_replaces_nothing(self):
        game = os.path.join(PAINT, "game", "game.dat")
        tiles = os.path.join(self.folder("tiles"), "tiles.dt1")
        shutil.copy(os.path.join(PAINT, "game", "expect-untouched.dt1"), tiles)
        self.assertEqual(self.open(tiles, game), 0, self.messages())
        refused = os.path.join(PAINT, "game", "im-png-rgb-black", "tiles-fs.png")
        self.assertEqual(self.open(refused), 1)
        here = self.rip_natively(tiles, game)
        shutil.copy(refused, here)
        status, out = native("tilepak", here, "tiles.txt", "-pal", "game.dat")
        self.assertEqual(status, 1)
        self.assertIn(out[out.index("error in the .ini file"):], self.messages())
        self.assertIn("tiles-fs.png not taken: nothing was replaced\n", self.messages())
        self.assertEqual(self.body("data-edits"), "0")
        # Another set's sheet is no sheet of this one.
        stray = os.path.join(self.folder("stray"), "other-fs.png")
        shutil.copy(refused, stray)
        self.assertEqual(self.open(stray), 1)
        self.assertIn("other-fs.png not opened: the sheets of tiles.dt1 are named tiles-fa, tiles-fs, tiles-wu and "
                      "tiles-wd (.png or .pcx), here tiles-fs.png", self.messages())

    def test_one_bit_over_a_set_of_real_size_walls_and_floors(self):
        here = self.folder("real-size")
        subprocess.run([os.path.join(ARGS.native, "bench", "make_workload"), here, "17"], check=True, capture_output=True)
        dt1, palette = os.path.join(here, "work.dt1"), os.path.join(here, "palette.dat")
        self.assertEqual(self.open(dt1, palette), 0, self.messages())
        self.choose_bit(1)
        layout = self.driver.execute_script("return window.tilekitLayout")
        walls = [b["block"] for b in layout["blocks"] if b["h"] > 160][:2]
        self.assertEqual(len(walls), 2)
        # One stroke down the far row of one wall's grid and on into the next's.
        path = [(walls[0], c) for c in ("15", "25", "35")] + [(walls[1], c) for c in ("11", "21")]
        self.point_of(walls[0], "25")
        points = [self.point_of(b, c, scroll=False) for b, c in path]
        self.assertEqual(self.edit_cells(points), 0, self.messages())
        self.assertEqual(self.body("data-edits"), "1")
        ripped = self.rip_natively(dt1, palette)
        rows = self.table_rows(read_text(os.path.join(ripped, "work.txt")))
        for b, c in path:
            i = 13 + FLAG_COLUMNS.index(c)
            rows[b][i] = str(int(rows[b][i]) | 1)
        self.assertTrue(self.downloaded_dt1("NEW_work.dt1") == self.packed_with(rows, ripped, "work.txt"))
        if ARGS.shots:
            # Where the player cannot jump, over the whole set.
            self.choose_bit(4)
            self.driver.execute_script("document.getElementById('view').scrollTop -= 160")
            self.driver.save_screenshot(os.path.join(ARGS.shots, "web-edit.png"))

    def test_leaving_or_opening_another_set_with_edits_asks_first(self):
        self.open_sample()
        unload = "const e = new Event('beforeunload', {cancelable: true}); window.dispatchEvent(e); return e.defaultPrevented"
        self.assertFalse(self.driver.execute_script(unload))
        self.choose_bit(1)
        self.edit_cells([self.point_of(3, "22")])
        self.assertTrue(self.driver.execute_script(unload))
        second = os.path.join(self.folder("second"), "second.dt1")
        shutil.copy(os.path.join(SAMPLE, "sample.dt1"), second)
        self.open(second)
        self.assertIn("second.dt1 waits: sample.dt1 has 1 edit not downloaded\n", self.messages())
        self.wait_for(lambda: self.driver.find_element(By.ID, "confirm").is_displayed(), "the question")
        self.act(self.driver.find_element(By.ID, "confirm-no").click)
        self.assertEqual(self.text("dt1-name"), "sample.dt1")
        self.assertEqual(self.body("data-edits"), "1")
        self.downloaded_dt1()
        self.assertFalse(self.driver.execute_script(unload))
        self.open(second)
        self.assertEqual(self.text("dt1-name"), "second.dt1")
        self.assertEqual(self.body("data-edits"), "0")

    # ---- files opened with their set, in any order --------------------------------

    def fresh_page(self):
        self.driver.execute_script("localStorage.clear()")
        self.driver.get(self.url)
        self.wait_for(lambda: self.body("data-ready") == "1", "the page to be ready")

    def test_a_painted_sheet_replaces_the_ripped_one_however_it_comes(self):
        palette = os.path.join(PAINT, "palette.dat")
        tiles = os.path.join(self.folder("tiles"), "tiles.dt1")
        shutil.copy(os.path.join(PAINT, "expect-untouched.dt1"), tiles)
        painted = os.path.join(PAINT, "im-png8", "tiles-fs.png")
        here = self.rip_natively(tiles, palette)
        shutil.copy(painted, here)
        want = self.pack_natively(here, "tiles.txt", "palette.dat")
        self.assertNotEqual(want, read_bytes(tiles))
        archive = os.path.join(self.work, "tiles.zip")
        with zipfile.ZipFile(archive, "w") as z:
            for f in (tiles, palette, painted):
                z.write(f, "tiles/" + os.path.basename(f))
        ways = {"one pick": [[tiles, palette, painted]], "a zip": [[archive]],
                "the sheet first": [[painted], [tiles, palette]], "the palette last": [[painted, tiles], [palette]]}
        for way, picks in ways.items():
            with self.subTest(way=way):
                self.fresh_page()
                for pick in picks:
                    self.assertEqual(self.open(*pick), 0, self.messages())
                self.assertTrue(self.messages().endswith("tiles-fs.png replaces the ripped sheet\n"), self.messages())
                self.assertEqual(self.body("data-edits"), "1")
                self.assertTrue(self.downloaded_dt1("NEW_tiles.dt1") == want)
                self.act(lambda: self.driver.find_element(By.ID, "undo").click())
                self.assertEqual(self.messages(), "undone: the sheets replaced\n")
                self.assertTrue(self.downloaded_dt1("NEW_tiles.dt1") == read_bytes(tiles))
        # A sheet that came with a table of its own name is for Pack.
        self.fresh_page()
        self.assertEqual(self.open(tiles, palette, painted, os.path.join(PAINT, "im-png8", "tiles.txt")), 0,
                         self.messages())
        self.assertIn("tiles-fs.png is opened for Pack, with tiles.txt\n", self.messages())
        self.assertEqual(self.body("data-edits"), "0")
        # Alone, a sheet says what it waits for.
        self.fresh_page()
        self.assertEqual(self.open(painted), 0, self.messages())
        self.assertEqual(self.messages(), "tiles-fs.png is opened: it waits for tiles.dt1, whose ripped sheet it "
                                          "replaces, or for tiles.txt, to be packed with it\n")

    def test_a_sheet_too_small_for_its_blocks_is_not_taken(self):
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        # The upper walls' sheet under the floors' name.
        wrong = os.path.join(self.folder("wrong"), "sample-fs.png")
        shutil.copy(os.path.join(here, "sample-wu.png"), wrong)
        width, height = struct.unpack(">II", read_bytes(wrong)[16:24])
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        outside = [r for r in rows if r[1] == "fs" and (int(r[2]) + 160 > width or int(r[3]) + 80 > height)]
        self.assertTrue(outside)
        self.open_sample()
        self.assertEqual(self.open(wrong), 1)
        self.assertEqual(self.messages(), "sample-fs.png not taken: block %s's slot, 160 x 80 at (%s, %s), lies outside "
                                          "the sheet, which is %d x %d; nothing was replaced\n"
                         % (outside[0][0], outside[0][2], outside[0][3], width, height))
        self.assertEqual(self.body("data-edits"), "0")
        self.assertTrue(self.downloaded_dt1() == read_bytes(os.path.join(SAMPLE, "sample.dt1")))

    def test_names_as_browsers_write_them(self):
        palette = os.path.join(PAINT, "palette.dat")
        tiles = os.path.join(self.folder("tiles"), "tiles.dt1")
        shutil.copy(os.path.join(PAINT, "expect-untouched.dt1"), tiles)
        self.assertEqual(self.open(tiles, palette), 0, self.messages())
        typo = os.path.join(self.folder("typo"), "tiles_fs.png")
        shutil.copy(os.path.join(PAINT, "im-png8", "tiles-fs.png"), typo)
        self.assertEqual(self.open(typo), 1)
        self.assertEqual(self.messages(), "tiles_fs.png not opened: tilerip names sheets <name>-fa, -fs, -wu or -wd, "
                                          "then .pcx or .png; this one would be taken as tiles-fs.png, a sheet of "
                                          "tiles.dt1\n")
        again = os.path.join(self.folder("again"), "tiles-fs (1).png")
        shutil.copy(typo, again)
        self.assertEqual(self.open(again), 0, self.messages())
        self.assertEqual(self.messages(), "tiles-fs (1).png is taken as tiles-fs.png: a browser names a second download "
                                          "of a file so\nsheet tiles-fs.png: its palette was reordered by the program "
                                          "that saved it; 6280 pixels packed by colour\ntiles-fs.png replaces the ripped "
                                          "sheet\n")
        here = self.rip_natively(tiles, palette)
        shutil.copy(typo, os.path.join(here, "tiles-fs.png"))
        self.assertTrue(self.downloaded_dt1("NEW_tiles.dt1") == self.pack_natively(here, "tiles.txt", "palette.dat"))
        self.assertEqual(self.messages(), "NEW_tiles.dt1 holds the edited set of %d blocks, as tilepak packs it\n"
                         % len(self.table_rows(read_text(os.path.join(here, "tiles.txt")))))

    def test_an_rgba_sheet_says_what_was_packed_by_colour_when_taken(self):
        palette = os.path.join(PAINT, "palette.dat")
        tiles = os.path.join(self.folder("tiles"), "tiles.dt1")
        shutil.copy(os.path.join(PAINT, "expect-untouched.dt1"), tiles)
        self.assertEqual(self.open(tiles, palette, os.path.join(PAINT, "im-png-rgba", "tiles-fs.png")), 0, self.messages())
        self.assertIn("sheet tiles-fs.png: an RGBA image without a palette; 6280 pixels packed by colour\n"
                      "tiles-fs.png replaces the ripped sheet\n", self.messages())

    def test_a_pick_with_another_set_changes_nothing_before_the_answer(self):
        self.open_sample()
        self.click_at(self.point_of(2))
        field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="roof_y"]')
        field.clear()
        self.assertEqual(self.act(lambda: field.send_keys("5" + Keys.ENTER)), 0, self.messages())
        self.settle()
        drawn = self.view_digest()
        game = os.path.join(PAINT, "game", "game.dat")
        tiles = os.path.join(self.folder("game-set"), "tiles.dt1")
        shutil.copy(os.path.join(PAINT, "game", "expect-untouched.dt1"), tiles)
        for answer, dt1, palette_name in (("confirm-no", "sample.dt1", "palette.dat"), ("confirm-yes", "tiles.dt1", "game.dat")):
            with self.subTest(answer=answer):
                self.open(tiles, game)
                self.wait_for(lambda: self.driver.find_element(By.ID, "confirm").is_displayed(), "the question")
                self.assertEqual(self.text("palette-name"), "palette.dat")
                self.assertEqual(self.view_digest(), drawn)
                self.act(self.driver.find_element(By.ID, answer).click)
                self.assertEqual(self.text("dt1-name"), dt1)
                self.assertEqual(self.text("palette-name"), palette_name)
                if dt1 == "sample.dt1":
                    self.assertEqual(self.messages(), "tiles.dt1 not opened: the edits of sample.dt1 are kept\n"
                                                      "game.dat not opened: it came with tiles.dt1\n")
                    self.assertEqual(self.view_digest(), drawn)
        # Let through, the new set is drawn with its own palette.
        self.assertEqual(self.view_digest(), [self.native_view_digest(tiles, game)])

    def test_a_refused_value_is_said_at_its_field_in_every_width(self):
        for width in (1400, 480):
            with self.subTest(width=width):
                self.fresh_page()
                self.driver.set_window_size(width, 900)
                self.open_sample()
                self.click_at(self.point_of(2))
                field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="tile_sound"]')
                field.clear()
                self.assertEqual(self.act(lambda: field.send_keys("300" + Keys.ENTER)), 1)
                said = "tile_sound: 300 does not fit: it holds 0 to 255 (a byte): nothing was changed"
                note = self.driver.find_element(By.ID, "field-error")
                self.assertEqual(note.text, said)
                self.assertEqual(field.get_attribute("aria-invalid"), "true")
                top, bottom = self.driver.execute_script(
                    "const r = arguments[0].getBoundingClientRect(); return [r.top, r.bottom]", note)
                self.assertGreaterEqual(top, 0)
                self.assertLessEqual(bottom, self.driver.execute_script("return window.innerHeight"))
                # A value taken clears it.
                field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="tile_sound"]')
                field.clear()
                self.assertEqual(self.act(lambda: field.send_keys("3" + Keys.ENTER)), 0, self.messages())
                self.assertEqual(self.driver.find_elements(By.ID, "field-error"), [])

    def test_bits_are_named_by_their_values(self):
        self.open_sample()
        options = [o.text for o in Select(self.driver.find_element(By.ID, "bit")).options]
        self.assertEqual(options, ["none: clicks pick blocks", "1 blocks walking", "2 blocks light and line of sight",
                                   "4 blocks jumping", "8 blocks the player but not hirelings", "16 unknown",
                                   "32 blocks light only", "64 unknown", "128 unknown"])
        # Keys 1 to 8 choose the first to the eighth; each hatched in its own colour.
        colours = ["#e61e1e", "#285af0", "#fad200", "#e63ce6", "#00d2dc", "#ff8200", "#28be3c", "#969696"]
        self.driver.find_element(By.ID, "view").click()
        for key, value in (("1", 1), ("3", 4)):
            self.act(lambda: self.driver.switch_to.active_element.send_keys(key))
            self.settle()
            self.assertEqual(Select(self.driver.find_element(By.ID, "bit")).first_selected_option.get_attribute("value"),
                             str(value))
            fills = self.driver.execute_script("""
                return [...document.querySelectorAll('#view .bit-cells')].map((p) => {
                  const id = p.getAttribute('fill').slice(5, -1);
                  return document.getElementById(id).querySelector('rect').getAttribute('fill');
                });""")
            self.assertTrue(fills, value)
            self.assertEqual(set(fills), {colours[int(key) - 1]})

    def test_a_stroke_may_set_only_or_clear_only(self):
        self.open_sample()
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        # A stroke along column 1 of a left wall, which blocks walking there,
        # on into cells that do not.
        wall = next(b for b, r in enumerate(rows) if r[8] == "1" and int(r[13 + FLAG_COLUMNS.index("11")]) & 1)
        path = ["11", "12", "13"]
        self.assertFalse(all(int(rows[wall][13 + FLAG_COLUMNS.index(c)]) & 1 for c in path))
        self.choose_bit(1)
        for how, want in (("set", 1), ("clear", 0)):
            with self.subTest(how=how):
                Select(self.driver.find_element(By.ID, "stroke")).select_by_value(how)
                self.point_of(wall, "12")
                self.edit_cells([self.point_of(wall, c, scroll=False) for c in path])
                self.click("download-table")
                edited = self.table_rows(self.downloaded("sample.txt").decode())
                for c in path:
                    self.assertEqual(int(edited[wall][13 + FLAG_COLUMNS.index(c)]) & 1, want, c)

    def test_a_stroke_starts_by_the_cell_under_the_pointer(self):
        self.open_sample()
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        # A cell whose bit differs from that of the column that many places
        # into the row: a stroke decided by anything but the cell shows.
        codes = ["fa", "fs", "wu", "wd"]
        value = lambda text: codes.index(text) if text in codes else int(text, 0)
        found = next((b, i, bit) for b in range(len(rows)) for i in range(25) for bit in (1, 2, 4, 8)
                     if bool(int(rows[b][13 + i]) & bit) != bool(value(rows[b][i]) & bit))
        block, i, bit = found
        self.choose_bit(bit)
        self.assertEqual(self.edit_cells([self.point_of(block, FLAG_COLUMNS[i])]), 0, self.messages())
        self.click("download-table")
        edited = self.table_rows(self.downloaded("sample.txt").decode())
        self.assertEqual(int(edited[block][13 + i]), int(rows[block][13 + i]) ^ bit)

    def test_undo_and_redo_at_their_ends_say_so(self):
        self.open_sample()
        self.driver.find_element(By.ID, "view").click()
        for keys, said in (("z", "nothing to undo\n"), ("y", "nothing to redo\n")):
            self.act(lambda: ActionChains(self.driver).key_down(Keys.CONTROL).send_keys(keys).key_up(Keys.CONTROL).perform())
            self.assertEqual(self.messages(), said)

    def test_a_value_typed_goes_to_every_picked_block(self):
        self.open_sample()
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        # Two blocks whose main_index differ; the first one's value, typed,
        # is set on the other too.
        a = 0
        b = next(k for k in range(1, len(rows)) if rows[k][9] != rows[a][9])
        self.click_at(self.point_of(a))
        self.click_at(self.point_of(b), keys=(Keys.SHIFT,))
        self.assertEqual(self.body("data-selected"), "%d,%d" % (a, b))
        field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="main_index"]')
        self.assertEqual(field.get_attribute("value"), rows[a][9])
        field.clear()
        self.assertEqual(self.act(lambda: field.send_keys(rows[a][9] + Keys.ENTER)), 0, self.messages())
        self.click("download-table")
        rows[b][9] = rows[a][9]
        self.assertEqual(self.table_rows(self.downloaded("sample.txt").decode()), rows)
        # The changed block is outlined, and no other: its value, typed back
        # on both, leaves the other block changed in its place.
        marks = lambda: self.driver.execute_script(
            "return [...document.querySelectorAll('#view .changed-mark')].map((r) => [+r.getAttribute('x'), +r.getAttribute('y')])")
        box = lambda k: [self.layout_block(k)["x"] - 1.5, self.layout_block(k)["y"] - 1.5]
        self.wait_for(lambda: marks() == [box(b)], "block %d outlined" % b)
        original = self.table_rows(read_text(os.path.join(here, "sample.txt")))[b][9]
        c = next(k for k in range(len(rows)) if k not in (a, b) and rows[k][9] != original)
        self.click_at(self.point_of(b))
        self.click_at(self.point_of(c), keys=(Keys.SHIFT,))
        field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="main_index"]')
        field.clear()
        self.assertEqual(self.act(lambda: field.send_keys(original + Keys.ENTER)), 0, self.messages())
        self.wait_for(lambda: marks() == [box(c)], "block %d outlined, not %d" % (c, b))

    def test_a_table_picked_by_a_name_in_upper_case(self):
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        other = self.folder("other")
        for f in os.listdir(here):
            if f.endswith(".png") or f == "sample.txt":
                shutil.copy(os.path.join(here, f), os.path.join(other, f.replace("sample", "OTHER").upper()))
        self.assertEqual(self.open(*[os.path.join(here, f) for f in os.listdir(here) if f.endswith(".png") or f == "sample.txt"],
                                   *[os.path.join(other, f) for f in os.listdir(other)]), 0, self.messages())
        radio = self.driver.find_element(By.CSS_SELECTOR, '#table-list input[value="OTHER.TXT"]')
        self.act(radio.click)
        self.assertEqual(self.text("table-name"), "OTHER.TXT")
        self.assertEqual(self.click("pack"), 0, self.messages())
        self.assertTrue(self.downloaded("NEW_OTHER.dt1") == read_bytes(os.path.join(SAMPLE, "sample.dt1")))


class BlockActions(Driven):
    """Blocks deleted, duplicated, moved, added from a file, downloaded and
    found in the served page, each one edit with the field and flag edits,
    against native tilepick, tilerip and tilepak."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = serve(ARGS.site)
        cls.url = "http://127.0.0.1:%d/" % cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def pick(self, *blocks):
        """Clicks the blocks, the first alone and the others with Ctrl."""
        self.click_at(self.point_of(blocks[0]))
        for b in blocks[1:]:
            self.click_at(self.point_of(b), keys=(Keys.CONTROL,))
        self.assertEqual(self.body("data-selected"), ",".join(map(str, blocks)))

    def picked_natively(self, *args, out="picked.dt1"):
        """tilepick's file of the arguments, run where the inputs are."""
        here = os.path.dirname(args[0])
        status, text = native("tilepick", here, out, *[os.path.basename(a) if os.path.isabs(a) else a for a in args])
        self.assertEqual(status, 0, text)
        return read_bytes(os.path.join(here, out))

    def rows_digest(self):
        """The SHA-256 of the first page's pixels as the page drew them,
        a canvas of rows at a time."""
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const canvases = [...document.querySelectorAll('#view .rows[data-page="0"] canvas')]
              .sort((a, b) => a.dataset.top - b.dataset.top);
            let top = 0;
            const parts = canvases.map((c) => {
              if (Number(c.dataset.top) !== top) throw new Error('rows missing at ' + top);
              top += c.height;
              return c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            });
            const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
            parts.reduce((at, p) => (all.set(p, at), at + p.length), 0);
            crypto.subtle.digest('SHA-256', all).then((h) => done([top,
              [...new Uint8Array(h)].map((b) => b.toString(16).padStart(2, '0')).join('')]));""")

    def png_digest(self, png):
        """The same of a PNG's pixels, decoded by the browser."""
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            createImageBitmap(new Blob([bytes], {type: 'image/png'})).then((image) => {
              const c = new OffscreenCanvas(image.width, image.height);
              c.getContext('2d').drawImage(image, 0, 0);
              return crypto.subtle.digest('SHA-256', c.getContext('2d').getImageData(0, 0, image.width, image.height).data)
                .then((h) => done([image.height, [...new Uint8Array(h)].map((b) => b.toString(16).padStart(2, '0')).join('')]));
            });""", base64.b64encode(png).decode())

    def test_block_actions_download_as_tilepick_picks_them(self):
        # The whole page in sight, so that every row of it is drawn.
        self.driver.set_window_size(1500, 1700)
        here = self.folder("native", os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"),
                           os.path.join(PAINT, "expect-untouched.dt1"))
        os.rename(os.path.join(here, "expect-untouched.dt1"), os.path.join(here, "tiles.dt1"))
        sample, tiles = os.path.join(here, "sample.dt1"), os.path.join(here, "tiles.dt1")
        self.open_sample()
        self.assertEqual(self.body("data-blocks"), "14")
        steps = []

        def step(action, lists, blocks, selected, message, shot=None):
            self.assertEqual(action(), 0, self.messages())
            self.assertEqual(self.messages(), message)
            self.assertEqual((self.body("data-blocks"), self.body("data-selected")), (str(blocks), selected))
            if shot and ARGS.shots:
                self.driver.set_window_size(1500, 950)
                self.driver.execute_script("const v = document.getElementById('view'); v.scrollTop = v.scrollLeft = 0")
                self.settle()
                self.driver.save_screenshot(os.path.join(ARGS.shots, shot))
                self.driver.set_window_size(1500, 1700)
                self.settle()
            args = [a for f, l in lists for a in (f, "-blocks", l)]
            want = self.picked_natively(*args)
            self.assertTrue(self.downloaded_dt1() == want, args)
            steps.append((want, blocks))

        self.pick(3, 5)
        step(lambda: self.click("delete-blocks"), [(sample, "0-2,4,6-13")], 12, "",
             "blocks 3, 5 deleted: the set holds 12 blocks\n")
        # Copies of positions 6 (block 8) and 1, after the last picked, in the order picked.
        self.pick(6, 1)
        step(lambda: self.click("duplicate-blocks"), [(sample, "0-2,4,6-8,8,1,9-13")], 14, "7,8",
             "blocks 1, 6 duplicated as blocks 7, 8\n")
        step(lambda: self.click("move-earlier"), [(sample, "0-2,4,6-8,1,8-13")], 14, "6,7",
             "blocks 7, 8 moved earlier: now blocks 6, 7\n")
        self.pick(0)
        step(lambda: self.click("move-later"), [(sample, "1,0,2,4,6-8,1,8-13")], 14, "1",
             "block 0 moved later: now block 1\n")
        add = self.driver.find_element(By.ID, "add-blocks")
        step(lambda: self.act(lambda: add.send_keys(tiles)), [(sample, "1,0,2,4,6-8,1,8-13"), (tiles, "0-2")],
             17, "14,15,16", "tiles.dt1: 3 blocks added as blocks 14 to 16\n", shot="web-blocks.png")
        # The rows drawn are tileview's page of the file tilepick writes,
        # under the set's name.
        viewed = self.folder("viewed", os.path.join(SAMPLE, "palette.dat"))
        write_bytes(os.path.join(viewed, "sample.dt1"), steps[-1][0])
        status, out = native("tileview", viewed, "sample.dt1", "-pal", "palette.dat")
        self.assertEqual(status, 0, out)
        self.assertEqual(self.rows_digest(), self.png_digest(read_bytes(os.path.join(viewed, "sample-view.png"))))
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#view .changed-mark")), 6)
        # Each undone in turn, then each redone.
        opened = read_bytes(sample)
        for want, blocks in reversed([(opened, 14)] + steps[:-1]):
            self.assertEqual(self.click("undo"), 0, self.messages())
            self.assertTrue(self.messages().startswith("undone: "), self.messages())
            self.assertEqual(self.body("data-blocks"), str(blocks))
            self.assertTrue(self.downloaded_dt1() == want)
        self.assertEqual(self.body("data-edits"), "0")
        for want, blocks in steps:
            self.assertEqual(self.click("redo"), 0, self.messages())
            self.assertEqual(self.body("data-blocks"), str(blocks))
            self.assertTrue(self.downloaded_dt1() == want)
        self.assertEqual(self.body("data-selected"), "14,15,16")

    def test_field_edits_on_top_of_block_actions_pack_as_tilepak(self):
        self.open_sample()
        self.click_at(self.point_of(2))
        field = self.driver.find_element(By.CSS_SELECTOR, '#details input[name="roof_y"]')
        field.clear()
        self.assertEqual(self.act(lambda: field.send_keys("-1" + Keys.ENTER)), 0, self.messages())
        self.pick(0)
        self.assertEqual(self.click("delete-blocks"), 0, self.messages())
        # Block 2 is block 1 now, and its copy keeps its edit.
        self.pick(1)
        self.assertEqual(self.click("duplicate-blocks"), 0, self.messages())
        self.choose_bit(4)
        self.assertEqual(self.act(lambda: self.press([self.point_of(2, "33")])), 0, self.messages())
        self.assertEqual(self.body("data-edits"), "4")
        self.settle()
        # tilepak's file of tilerip's table of the blocks picked, edited.
        here = self.folder("native", os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        picked = self.picked_natively(os.path.join(here, "sample.dt1"), "-blocks", "1-2,2,3-13")
        write_bytes(os.path.join(here, "sample.dt1"), picked)
        status, out = native("tilerip", here, "sample.dt1", "-pal", "palette.dat", "-png")
        self.assertEqual(status, 0, out)
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        i = 13 + FLAG_COLUMNS.index("33")
        with_roof = [r[:] for r in rows]
        with_roof[1][5] = with_roof[2][5] = "-1"
        both = [r[:] for r in with_roof]
        both[2][i] = str(int(both[2][i]) ^ 4)
        want = self.packed_with(both, here)
        self.assertTrue(self.downloaded_dt1() == want)
        self.assertEqual(self.messages(), "NEW_sample.dt1 holds the edited set of 14 blocks, as tilepak packs it\n")
        self.click("download-table")
        self.assertEqual(self.table_rows(self.downloaded("sample.txt").decode()), both)
        # The picture is tileview's of what Download DT1 gives.
        edited = os.path.join(self.folder("edited"), "sample.dt1")
        write_bytes(edited, want)
        self.assertEqual(self.view_digest(), [self.native_view_digest(edited, os.path.join(here, "palette.dat"), "-flags")])
        self.act(lambda: self.driver.find_element(By.ID, "undo").click())
        self.assertTrue(self.downloaded_dt1() == self.packed_with(with_roof, here))
        for _ in range(3):
            self.act(lambda: self.driver.find_element(By.ID, "undo").click())
        self.assertEqual(self.body("data-edits"), "0")
        self.assertTrue(self.downloaded_dt1() == read_bytes(os.path.join(SAMPLE, "sample.dt1")))

    def test_find_and_download_picked_blocks(self):
        self.open_sample()
        self.pick(6)
        self.assertEqual(self.click("delete-blocks"), 0, self.messages())
        find = self.driver.find_element(By.ID, "find")

        def found(text):
            find.clear()
            return self.act(lambda: find.send_keys(text + Keys.ENTER))
        # Positions in the edited set: main 4 is blocks 9, 10, 11 and 13 of the file.
        self.assertEqual(found("main 4"), 0, self.messages())
        self.assertEqual(self.body("data-selected"), "8,9,10,12")
        self.assertEqual(self.messages(), "main 4: blocks 8, 9, 10, 12 picked\n")
        box = self.driver.execute_script("""
            const b = window.tilekitLayout.blocks.find((c) => c.block === 8);
            const img = document.querySelector(`#view [data-page="${b.page}"]`).getBoundingClientRect();
            const v = document.getElementById('view').getBoundingClientRect();
            const s = img.width / window.tilekitLayout.pages[b.page].width;
            return [img.top + b.y * s - v.top, v.bottom - (img.top + (b.y + b.h / 2) * s)];""")
        self.assertTrue(box[0] > -1 and box[1] > 0, box)
        self.assertEqual(self.click("download-part"), 0, self.messages())
        self.assertEqual(self.messages(), "sample-part.dt1 holds the 4 picked blocks of NEW_sample.dt1 (8-10,12), "
                                          "as tilepick picks them\n")
        here = self.folder("native")
        write_bytes(os.path.join(here, "NEW_sample.dt1"), self.downloaded_dt1())
        self.assertTrue(self.downloaded("sample-part.dt1") ==
                        self.picked_natively(os.path.join(here, "NEW_sample.dt1"), "-blocks", "8-10,12"))
        self.assertEqual(found("sub 7"), 0)
        self.assertEqual((self.messages(), self.body("data-selected")), ("no block has sub 7\n", ""))
        self.assertEqual(found("main x"), 1)
        self.assertEqual(self.messages(), '"x" is not a number from -2147483648 to 2147483647\n')
        # Refusals change nothing.
        self.pick(0)
        self.assertEqual(self.click("move-earlier"), 1)
        self.assertEqual(self.messages(), "nothing to move: the blocks picked are already the first\n")
        self.assertEqual(self.body("data-edits"), "1")

    def test_a_sheet_replaced_before_and_after_a_block_action(self):
        palette = os.path.join(PAINT, "palette.dat")
        painted = os.path.join(PAINT, "im-png8", "tiles-fs.png")
        here = self.folder("tiles", palette)
        tiles = os.path.join(here, "tiles.dt1")
        shutil.copy(os.path.join(PAINT, "expect-untouched.dt1"), tiles)
        # Its slots those of the rip of the set as it is: the painted
        # pixels go with their block, block 0, wherever it goes.
        self.assertEqual(self.open(tiles, palette, painted), 0, self.messages())
        self.pick(2)
        self.assertEqual(self.click("duplicate-blocks"), 0, self.messages())
        self.pick(0)
        self.assertEqual(self.click("move-later"), 0, self.messages())
        ripped = self.rip_natively(tiles, palette, "ripped")
        shutil.copy(painted, ripped)
        write_bytes(os.path.join(here, "painted.dt1"), self.pack_natively(ripped, "tiles.txt", "palette.dat"))
        want = self.picked_natively(os.path.join(here, "painted.dt1"), "-blocks", "1,0,2,2")
        self.assertTrue(self.downloaded_dt1("NEW_tiles.dt1") == want)
        # The painted block and the copy, outlined where they are now.
        self.assertEqual(self.body("data-selected"), "1")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#view .changed-mark")), 2)
        for _ in range(3):
            self.act(lambda: self.driver.find_element(By.ID, "undo").click())
        self.assertTrue(self.downloaded_dt1("NEW_tiles.dt1") == read_bytes(tiles))
        # A sheet opened after: its slots are those of the rip of the blocks
        # then, which Rip gives.
        self.pick(2)
        self.assertEqual(self.click("delete-blocks"), 0, self.messages())
        self.assertEqual(self.click("rip-png"), 0, self.messages())
        self.assertIn("the rip is of the edited set's 2 blocks as picked\n", self.messages())
        got = zipfile.ZipFile(io.BytesIO(self.downloaded("tiles-png.zip")))
        write_bytes(os.path.join(here, "two.dt1"), self.picked_natively(tiles, "-blocks", "0-1", out="two.dt1"))
        two = self.folder("two")
        shutil.copy(os.path.join(here, "two.dt1"), os.path.join(two, "tiles.dt1"))
        shutil.copy(palette, two)
        status, out = native("tilerip", two, "tiles.dt1", "-pal", "palette.dat", "-png")
        self.assertEqual(status, 0, out)
        self.assertEqual(sorted(got.namelist()), ["tiles-fs.png", "tiles-wu.png", "tiles.txt"])
        for name in got.namelist():
            self.assertTrue(got.read(name) == read_bytes(os.path.join(two, name)), name)
        self.assertEqual(self.open(painted), 0, self.messages())
        self.assertIn("tiles-fs.png replaces the ripped sheet\n", self.messages())
        shutil.copy(painted, two)
        self.assertTrue(self.downloaded_dt1("NEW_tiles.dt1") == self.pack_natively(two, "tiles.txt", "palette.dat"))


def gimp_palette(data):
    """The colours GIMP reads from a .gpl file, by its own palette
    procedures, in a profile of its own."""
    gimp = shutil.which("gimp-console") or shutil.which("gimp")
    home = tempfile.mkdtemp(prefix="tilekit-gimp-")
    try:
        config = os.path.join(home, "config")
        for folder in ("palettes", "brushes", "gradients", "patterns", "fonts"):
            os.makedirs(os.path.join(config, folder))
        write_bytes(os.path.join(config, "palettes", "tilekit.gpl"), data)
        name = data.decode().split("\n")[1].split(": ", 1)[1]
        script = ('(let* ((n (car (gimp-palette-get-colors "%s"))) (c (cadr (gimp-palette-get-colors "%s"))) (i 0))'
                  ' (while (< i n) (let ((rgb (vector-ref c i))) (gimp-message (string-append "rgb " (number->string (car rgb))'
                  ' " " (number->string (cadr rgb)) " " (number->string (caddr rgb))))) (set! i (+ i 1))))') % (name, name)
        env = dict(os.environ, GIMP2_DIRECTORY=config, HOME=home)
        r = subprocess.run([gimp, "-i", "-f", "--batch-interpreter", "plug-in-script-fu-eval",
                            "-b", script, "-b", "(gimp-quit 0)"], capture_output=True, env=env, timeout=120)
        out = (r.stdout + r.stderr).decode("utf-8", "replace")
        colours = [tuple(map(int, line.split("rgb ", 1)[1].split()[:3])) for line in out.splitlines() if "rgb " in line]
        assert colours, out
        return colours
    finally:
        shutil.rmtree(home, True)


class OneFile(Driven):
    """The page as one file (--one-file), opened from disk alone in a folder,
    as a modder opens it from the Windows zip: its worker, module and sample
    come from the file itself, with nothing to fetch."""

    @classmethod
    def setUpClass(cls):
        if not ARGS.one_file:
            raise unittest.SkipTest("no --one-file given")
        super().setUpClass()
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
        got = zipfile.ZipFile(io.BytesIO(self.downloaded("sample-%s.zip" % ("png" if png else "pcx"))))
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

    @every_engine
    def test_nothing_is_fetched_from_elsewhere(self):
        self.check_nothing_is_fetched_from_elsewhere()

    @every_engine
    def test_the_sample_rips_as_tilerip_does(self):
        self.assertEqual(self.click("sample"), 0, self.messages())
        self.assertEqual(self.messages(), "sample.dt1: 14 blocks drawn\n")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#view img")), 1)
        for png in (True, False):
            with self.subTest(png=png):
                self.rip_the_sample(png)

    @every_engine
    def test_the_sample_packs_back_as_tilepak_does(self):
        self.assertEqual(self.click("sample"), 0, self.messages())
        ripped = self.rip_the_sample(png=True)
        sources = [os.path.join(ripped, f) for f in sorted(os.listdir(ripped)) if f.endswith(".png") or f == "sample.txt"]
        self.pack(sources, os.path.join(ripped, "palette.dat"), table="sample.txt")

    @every_engine
    def test_a_block_deleted_downloads_as_tilepick_picks_it(self):
        self.assertEqual(self.click("sample"), 0, self.messages())
        self.click_at(self.point_of(4))
        self.assertEqual(self.act(lambda: ActionChains(self.driver).send_keys(Keys.DELETE).perform()), 0,
                         self.messages())
        self.assertEqual(self.body("data-blocks"), "13")
        here = self.folder("native", os.path.join(SAMPLE, "sample.dt1"))
        status, out = native("tilepick", here, "picked.dt1", "sample.dt1", "-blocks", "0-3,5-13")
        self.assertEqual(status, 0, out)
        self.assertTrue(self.downloaded_dt1() == read_bytes(os.path.join(here, "picked.dt1")))

    @every_engine
    def test_an_edit_downloads_as_tilepak_packs_it(self):
        self.assertEqual(self.click("sample"), 0, self.messages())
        self.choose_bit(8)
        self.assertEqual(self.act(lambda: self.press([self.point_of(12, "44")])), 0, self.messages())
        self.assertEqual(self.body("data-edits"), "1")
        here = self.rip_natively(os.path.join(SAMPLE, "sample.dt1"), os.path.join(SAMPLE, "palette.dat"))
        rows = self.table_rows(read_text(os.path.join(here, "sample.txt")))
        i = 13 + FLAG_COLUMNS.index("44")
        rows[12][i] = str(int(rows[12][i]) ^ 8)
        self.assertTrue(self.downloaded_dt1() == self.packed_with(rows, here))


def use_engine(name):
    global ENGINE
    ENGINE = engines.engine(name)
    return ENGINE


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--shots")
    parser.add_argument("--one-file", help="build-web/tilekit.html, the page as one file")
    parser.add_argument("--engine", choices=sorted(engines.ENGINES), default="chromium")
    ARGS, rest = parser.parse_known_args()
    ARGS.site = os.path.abspath(ARGS.site)
    if ARGS.one_file:
        ARGS.one_file = os.path.abspath(ARGS.one_file)
    ARGS.native = os.path.abspath(ARGS.native)
    use_engine(ARGS.engine)
    print("the page in %s" % ENGINE.version(), flush=True)
    try:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, testLoader=EngineLoader())
    finally:
        try:
            ENGINE.quit()
        finally:
            engines.stop_display()


if __name__ == "__main__":
    main()
