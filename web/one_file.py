#!/usr/bin/env python3
"""Writes the page as one HTML file that works opened from disk, offline:
its style, its scripts bundled by esbuild, and the worker, the module and
the sample inlined, as the site in <folder> has them.

    one_file.py <site folder> <output.html>

A page opened from a file:// address can fetch nothing and start no module
worker. Before the page's own script, a classic script sets

    globalThis.tilekitInline = {worker: "<the worker as one classic script>",
                                wasm: "<base64 of tilekit_web.wasm>",
                                sample: {"<name>": "<base64>", ...}}

which the page uses instead (web/site/protocol.js).
"""
import base64
import hashlib
import json
import os
import re
import subprocess
import sys

ESBUILD = "/usr/bin/esbuild"


def fail(message):
    print(f"one_file.py: {message}", file=sys.stderr)
    sys.exit(1)


def bundle(entry, form):
    # The loader's import.meta is empty in a classic script; the worker gives
    # it what it would look for there.
    r = subprocess.run([ESBUILD, entry, "--bundle", f"--format={form}", "--charset=utf8",
                        "--log-level=warning", "--log-override:empty-import-meta=silent"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"esbuild could not bundle {entry}:\n{r.stderr}")
    sys.stderr.write(r.stderr)
    return r.stdout


def base64_of(path):
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


# Text inside <script> or <style> ends at the first "</script" or "</style",
# and "<!--" can keep it from ending: each is written with an escape that
# JavaScript strings and regular expressions, and CSS, read as the same
# characters.
def script_text(code):
    code = re.sub(r"</(script)", r"<\\/\1", code, flags=re.IGNORECASE)
    return code.replace("<!--", "<\\!--")


def style_text(css):
    return re.sub(r"</(style)", r"<\\/\1", css, flags=re.IGNORECASE)


def sha256_source(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii")


# The served page's policy, for a page with nothing beside it: its inline
# scripts and style by their hashes, its worker from a Blob, and no
# connection anywhere (blob: only, which is the page's own memory).
def one_file_policy(page):
    scripts = re.findall(r"<script(?: [^>]*)?>(.*?)</script>", page, flags=re.DOTALL)
    styles = re.findall(r"<style>(.*?)</style>", page, flags=re.DOTALL)
    if len(scripts) != 2 or len(styles) != 1:
        fail(f"the page as one file has {len(scripts)} scripts and {len(styles)} styles, not 2 and 1")
    return ("default-src 'none'; script-src %s 'wasm-unsafe-eval'; worker-src blob:; connect-src blob:; "
            "img-src blob: data:; style-src %s; base-uri 'none'; form-action 'none'"
            % (" ".join(sha256_source(s) for s in scripts), sha256_source(styles[0])))


def main(site, output):
    page = read_text(os.path.join(site, "index.html"))

    def one(pattern, what):
        found = re.findall(pattern, page)
        if len(found) != 1:
            fail(f"index.html has {len(found)} {what}, not one")
        return found[0]

    style = one(r'<link rel="stylesheet" href="([^"]+)">', "style sheets")
    entry = one(r'<script type="module" src="([^"]+)"></script>', "module scripts")

    sample_dir = os.path.join(site, "sample")
    inline = {
        "worker": bundle(os.path.join(site, "worker.js"), "iife"),
        "wasm": base64_of(os.path.join(site, "tilekit_web.wasm")),
        "sample": {name: base64_of(os.path.join(sample_dir, name)) for name in sorted(os.listdir(sample_dir))},
    }
    # Inside a JSON string "<" may always be \u003c.
    carried = json.dumps(inline, separators=(",", ":")).replace("<", "\\u003c")
    scripts = (f"<script>globalThis.tilekitInline = {carried};</script>\n"
               f"<script type=\"module\">\n{script_text(bundle(os.path.join(site, entry), 'esm'))}</script>")
    css = style_text(read_text(os.path.join(site, style)))

    page = page.replace(f'<link rel="stylesheet" href="{style}">', f"<style>\n{css}</style>")
    page = page.replace(f'<script type="module" src="{entry}"></script>', scripts)
    page = page.replace(one(r'<meta http-equiv="Content-Security-Policy" content="([^"]+)">', "policies"),
                        one_file_policy(page))

    temporary = f"{output}.tmp-{os.getpid()}"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(temporary, output)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        fail("usage: one_file.py <site folder> <output.html>")
    main(sys.argv[1], sys.argv[2])
