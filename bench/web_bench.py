#!/usr/bin/env python3
"""Times the page in headless Chromium against the native programs on the
same files: rips (PNG and PCX sheets) and a pack, each the page's own
data-ms (from the click to the download handed to the browser) against the
native program's whole run, on the large workload, on 1/20 of it and on
1/8, 1/10 and 1/12 of it (sets of 3.9, 3.1 and 2.6 MB, standing in for the
largest DT1 files of the game, of about 4 MB); then the view of a set of
about 150 real-size blocks, the time the page takes to draw it; then
editing: a click on a flag cell until the change is drawn, and Download DT1
of an edited set against tilepak's whole run on the same table and sheets;
then block actions: Delete and Duplicate of a picked block of a 494-block
set, each from the click to the frame that shows the new set; then the
laid view of a set of 500 real-size blocks with its floors in groups of 16
variants: switched on, until drawn, and Shuffle, from the click to the
frame that shows the new picture, with the animated floors playing.

With --engines, instead: the page's own figures in each engine named, side
by side, on the sample and on a generated set of 4 MB of real-size blocks:
opening the DT1 and its palette until drawn (data-ms), a rip to PNG and to
PCX sheets (data-ms) and a pack of the PNG rip (data-download-ms), first
in a page just opened and then again in the same page. Each round takes
every engine in turn, all of them open at once.

    web_bench.py --site <site> --native <build> --work <folder> [--rounds N]
                 [--engines chromium,webkit,firefox] [--laid]

With --laid, the laid view alone.

bench/web.sh runs it; it prints one line per measure with the medians.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "web", "tests"))
import page_test  # noqa: E402  the same browser and server as the tests


def native_seconds(binary, cwd, args, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        subprocess.run([binary, *args], cwd=cwd, check=True, capture_output=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


class Bench(page_test.Page):
    """A page driven as in the tests, timed instead of checked."""

    def runTest(self):
        pass


def in_engine(engine):
    """A page in the engine's browser, as a test starts it."""
    page_test.ENGINE = engine
    b = Bench()
    b.driver = engine.driver
    b.setUp()
    return b


# Each page does it all twice: first as a user's first actions, then again,
# once the engine has compiled the module's busy code to its fastest.
PASSES = ("first", "again")


def engines_side_by_side(names, work, make, tilerip, rounds):
    sets = {"sample": os.path.join(work, "sample")}
    os.makedirs(sets["sample"])
    for f in ("sample.dt1", "palette.dat"):
        shutil.copy(os.path.join(page_test.SAMPLE, f), sets["sample"])
    # 312 blocks of the large workload's mix: 3.9 MB.
    sets["4 MB"] = os.path.join(work, "w8")
    os.makedirs(sets["4 MB"])
    subprocess.run([make, sets["4 MB"], "8"], check=True, capture_output=True)
    for name, here in sets.items():
        dt1 = [f for f in os.listdir(here) if f.endswith(".dt1")][0]
        subprocess.run([tilerip, dt1, "-pal", "palette.dat", "-png"], cwd=here, check=True, capture_output=True)

    server = page_test.serve(page_test.ARGS.site)
    Bench.url = "http://127.0.0.1:%d/" % server.server_address[1]
    running = []
    try:
        for n in names:
            running.append(page_test.use_engine(n))
            page_test.shared_browser()
            print("%-8s %s" % (n, running[-1].version()), flush=True)
        measures = ("open", "rip-png", "rip-pcx", "pack")
        times = {(e.name, s, p, m): [] for e in running for s in sets for p in PASSES for m in measures}
        for _ in range(rounds):
            for s, here in sets.items():
                dt1 = [f for f in os.listdir(here) if f.endswith(".dt1")][0]
                base = dt1[:-4]
                sheets = [os.path.join(here, f) for f in os.listdir(here) if f.endswith(".png")]
                for engine in running:
                    b = in_engine(engine)
                    try:
                        for p in PASSES:
                            if p != PASSES[0]:
                                b.click("clear")
                            b.open(os.path.join(here, dt1), os.path.join(here, "palette.dat"))
                            times[engine.name, s, p, "open"].append(int(b.body("data-ms")))
                            for button in ("rip-png", "rip-pcx"):
                                b.click(button)
                                times[engine.name, s, p, button].append(int(b.body("data-ms")))
                            b.open(os.path.join(here, base + ".txt"), *sheets)
                            b.click("pack")
                            times[engine.name, s, p, "pack"].append(int(b.body("data-download-ms")))
                    finally:
                        b.doCleanups()
        for s in sets:
            for p in PASSES:
                for m in measures:
                    medians = {e.name: statistics.median(times[e.name, s, p, m]) for e in running}
                    fastest = max(1, min(medians.values()))
                    print("%-7s %-6s %-8s " % (s, p, m) + "  ".join(
                        "%s %5d ms (%.2f)" % (n, v, v / fastest) for n, v in medians.items()))
    finally:
        for engine in running:
            engine.quit()
        page_test.engines.stop_display()
        server.shutdown()
        server.server_close()


def laid_view(work, make, rounds):
    """The laid view of 500 real-size blocks, floors grouped by 16: the
    switch until the picture is drawn, then ten Shuffles in each round."""
    here = os.path.join(work, "laid")
    os.makedirs(here)
    subprocess.run([make, here, "5", "16"], check=True, capture_output=True)
    shown, shuffles = [], []
    for _ in range(rounds):
        b = Bench()
        b.setUp()
        try:
            b.open(os.path.join(here, "work.dt1"), os.path.join(here, "palette.dat"))
            b.click("laid")
            shown.append(int(b.body("data-ms")) / 1000)
            for _ in range(10):
                b.click("shuffle")
                shuffles.append(int(b.body("data-ms")))
        finally:
            b.doCleanups()
    print("laid      500 blocks: switched on and drawn %.3f s; Shuffle until drawn, median %d ms, worst %d ms" %
          (statistics.median(shown), statistics.median(shuffles), max(shuffles)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--engines", help="engines to time side by side, comma-separated")
    parser.add_argument("--laid", action="store_true", help="the laid view alone")
    args = parser.parse_args()
    page_test.ARGS = argparse.Namespace(site=os.path.abspath(args.site),
                                        native=os.path.abspath(args.native), shots=None)
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    tilerip = os.path.join(page_test.ARGS.native, "tilerip", "tilerip")
    tilepak = os.path.join(page_test.ARGS.native, "tilepak", "tilepak")
    make = os.path.join(page_test.ARGS.native, "bench", "make_workload")
    if args.engines:
        engines_side_by_side(args.engines.split(","), work, make, tilerip, args.rounds)
        return

    page_test.use_engine("chromium")
    Bench.setUpClass()
    try:
        if args.laid:
            laid_view(work, make, args.rounds)
            return
        for divisor in (1, 20, 8, 10, 12):
            here = os.path.join(work, "w%d" % divisor)
            os.makedirs(here)
            subprocess.run([make, here, str(divisor)], check=True, capture_output=True)
            subprocess.run([tilerip, "work.dt1", "-pal", "palette.dat", "-png"], cwd=here, check=True,
                           capture_output=True)
            sheets = [os.path.join(here, f) for f in os.listdir(here) if f.endswith(".png")]
            nat = {
                "rip-png": native_seconds(tilerip, here, ["work.dt1", "-pal", "palette.dat", "-png"], args.rounds),
                "rip-pcx": native_seconds(tilerip, here, ["work.dt1", "-pal", "palette.dat"], args.rounds),
            }
            for f in os.listdir(here):
                if f.endswith(".pcx"):
                    os.remove(os.path.join(here, f))
            nat["pack"] = native_seconds(tilepak, here, ["work.txt", "-pal", "palette.dat"], args.rounds)
            page = {k: [] for k in nat}
            for _ in range(args.rounds):
                b = Bench()
                b.setUp()
                try:
                    b.open(os.path.join(here, "work.dt1"), os.path.join(here, "palette.dat"))
                    for button in ("rip-png", "rip-pcx"):
                        b.click(button)
                        page[button].append(int(b.body("data-ms")) / 1000)
                    b.open(os.path.join(here, "work.txt"), *sheets)
                    b.click("pack")
                    # To the download; the page then draws the packed set.
                    page["pack"].append(int(b.body("data-download-ms")) / 1000)
                finally:
                    b.doCleanups()
            blocks = 2500 // divisor
            for k in nat:
                p = statistics.median(page[k])
                print("%-8s %4d blocks: page %.3f s, native %.3f s, ratio %.2f" % (k, blocks, p, nat[k], p / nat[k]))

        # The view of about 150 real-size blocks: opening it draws it; the
        # flags switch draws it again.
        here = os.path.join(work, "view")
        os.makedirs(here)
        subprocess.run([make, here, "17"], check=True, capture_output=True)
        opened, flagged = [], []
        for _ in range(args.rounds):
            b = Bench()
            b.setUp()
            try:
                b.open(os.path.join(here, "work.dt1"), os.path.join(here, "palette.dat"))
                opened.append(int(b.body("data-ms")) / 1000)
                b.click("flags")
                flagged.append(int(b.body("data-ms")) / 1000)
            finally:
                b.doCleanups()
        n = 2500 // 17
        print("view     %4d blocks: opened and drawn %.3f s, drawn again with flags %.3f s" %
              (n, statistics.median(opened), statistics.median(flagged)))

        # Editing: clicks on flag cells, each timed from the pointer's press
        # to the frame that shows the change, and Download DT1 once the
        # edited set has been drawn again (its sheets ripped).
        for divisor in (17, 1):
            here = os.path.join(work, "w%d" % divisor)
            if not os.path.isdir(here):
                os.makedirs(here)
                subprocess.run([make, here, str(divisor)], check=True, capture_output=True)
            subprocess.run([tilerip, "work.dt1", "-pal", "palette.dat", "-png"], cwd=here, check=True,
                           capture_output=True)
            native_pack = native_seconds(tilepak, here, ["work.txt", "-pal", "palette.dat"], args.rounds)
            clicks, downloads, cold = [], [], []
            for _ in range(args.rounds):
                b = Bench()
                b.setUp()
                try:
                    b.open(os.path.join(here, "work.dt1"), os.path.join(here, "palette.dat"))
                    b.choose_bit(1)
                    blocks = [x["block"] for x in b.driver.execute_script("return window.tilekitLayout.blocks")]
                    for block in blocks[:10]:
                        b.act(lambda: b.press([b.point_of(block, "33")]))
                        clicks.append(int(b.body("data-ms")))
                    b.settle()
                    b.click("download-dt1")
                    downloads.append(int(b.body("data-ms")) / 1000)
                    # Clicked at once after an edit, before the set is drawn
                    # again: the download packs it.
                    b.press([b.point_of(blocks[0], "34")])
                    b.click("download-dt1")
                    cold.append(int(b.body("data-ms")) / 1000)
                finally:
                    b.doCleanups()
            blocks = 2500 // divisor
            print("edit     %4d blocks: click to change drawn, median %d ms, worst %d ms" %
                  (blocks, statistics.median(clicks), max(clicks)))
            d, c = statistics.median(downloads), statistics.median(cold)
            print("edit     %4d blocks: download DT1 %.3f s once drawn, %.3f s at once; tilepak %.3f s; "
                  "ratios %.2f, %.2f" % (blocks, d, c, native_pack, d / native_pack, c / native_pack))
        # Block actions on 494 real-size blocks: the workload at a fifth,
        # its first 494 blocks, as tilepick picks them.
        here = os.path.join(work, "w5")
        os.makedirs(here)
        subprocess.run([make, here, "5"], check=True, capture_output=True)
        tilepick = os.path.join(page_test.ARGS.native, "tilepick", "tilepick")
        subprocess.run([tilepick, "set.dt1", "work.dt1", "-blocks", "0-493"], cwd=here, check=True,
                       capture_output=True)
        opens, deletes, duplicates = [], [], []
        for _ in range(args.rounds):
            b = Bench()
            b.setUp()
            try:
                b.open(os.path.join(here, "set.dt1"), os.path.join(here, "palette.dat"))
                assert b.body("data-blocks") == "494", b.messages()
                opens.append(int(b.body("data-ms")))
                blocks = [x["block"] for x in b.driver.execute_script("return window.tilekitLayout.blocks")]
                for k in range(5):
                    # Walls and floors, wherever the view stands.
                    for times, button in ((deletes, "delete-blocks"), (duplicates, "duplicate-blocks")):
                        b.click_at(b.point_of(blocks[(97 * k + len(times) * 31) % 480]))
                        assert b.click(button) == 0, b.messages()
                        times.append(int(b.body("data-ms")))
            finally:
                b.doCleanups()
        # Opening draws the whole set as tileview's pages, as after any
        # edit: what a block action would cost without its rows in sight.
        print("blocks    494 blocks: opened and drawn whole %d ms" % statistics.median(opens))
        for name, times in (("delete", deletes), ("duplicate", duplicates)):
            print("%-9s 494 blocks: to the new set drawn, median %d ms, worst %d ms" %
                  (name, statistics.median(times), max(times)))
        laid_view(work, make, args.rounds)
    finally:
        Bench.tearDownClass()
        page_test.ENGINE.quit()


if __name__ == "__main__":
    main()
