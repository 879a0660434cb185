// The page's worker: it keeps the opened files and runs the programs'
// own code, compiled to WebAssembly, on them, off the page's thread. Each
// action runs in a folder of its own in the module's memory, which is
// removed after it; what a program prints comes back byte for byte.
import createTilekit from "./tilekit_web.js";
import { readZip, writeZip, ZipError } from "./zip.js";

let tk = null;
let printed = [];
let runs = 0;

// The page as one file sends the module's bytes with "init": the loader
// then fetches nothing, and locateFile keeps it from making the module's
// URL from import.meta, which the file's classic worker script has not.
let wasmBinary = null;
function inlineModule() {
  return wasmBinary ? { wasmBinary, locateFile: (name) => name } : {};
}

async function module() {
  if (!tk) {
    tk = await createTilekit({
      ...inlineModule(),
      preRun: [(m) => m.FS.init(null, (c) => c !== null && printed.push(c),
                                (c) => c !== null && printed.push(c))],
    });
    growFilesByDoubling(tk.FS.filesystems.MEMFS);
  }
  return tk;
}

// The module's memory files grow by an eighth at a time past 1 MiB, each
// time copied whole: a sheet of 20 MB written a kilobyte at a time was
// copied some twenty-five times, most of a rip's time. Doubling copies it
// at most twice over.
function growFilesByDoubling(memfs) {
  memfs.expandFileStorage = (node, needed) => {
    const had = node.contents ? node.contents.length : 0;
    if (had >= needed) return;
    const grown = new Uint8Array(Math.max(needed, 2 * had, 256));
    if (node.usedBytes > 0) grown.set(node.contents.subarray(0, node.usedBytes), 0);
    node.contents = grown;
  };
}

// The opened files by name, the latest of each name kept; the tile set,
// table and palette are the latest opened of their kinds.
const files = new Map();
let dt1 = null, table = null, palette = null;

function kindOf(name) {
  const dot = name.lastIndexOf(".");
  const ext = dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
  return { dt1: "dt1", dat: "palette", txt: "table", ini: "table", pcx: "sheet", png: "sheet", zip: "zip" }[ext];
}

function baseName(path) {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

function summary() {
  const sheets = [...files.keys()].filter((n) => kindOf(n) === "sheet").sort();
  return { dt1, table, palette: palette && palette.name, sheets };
}

let newPalette = null;

// A zip's own zips are not opened: each level may unpack to the limit, so
// nesting would multiply it, and a zip that holds itself would never end.
async function open(list, notes, zip = null) {
  let newDt1 = false;
  for (const { name: path, bytes } of list) {
    const name = baseName(path);
    const kind = kindOf(name);
    if (!name) continue;
    if (kind === "zip" && zip) {
      notes.push(`${path} in ${zip}: a zip inside a zip is not opened; unpack it and open it on its own`);
    } else if (kind === "zip") {
      try {
        newDt1 = (await open(await readZip(bytes), notes, name)) || newDt1;
      } catch (e) {
        if (!(e instanceof ZipError)) throw e;
        notes.push(`can't open ${name}: ${e.message}`);
      }
    } else if (kind === "palette") {
      palette = newPalette = { name, bytes };
    } else if (kind) {
      files.set(name, bytes);
      if (kind === "dt1") {
        dt1 = name;
        newDt1 = true;
      }
      if (kind === "table") table = name;
    } else {
      notes.push(`${name}: not a file tilekit reads (a .dt1, .dat, .txt, .ini, .pcx, .png or .zip)`);
    }
  }
  return newDt1;
}

// Fresh memory is dear in a browser: files go into the module's memory
// files and come out of them without a copy. An input file keeps the
// store's bytes, which no program writes to.
function putFile(path, bytes) {
  const stream = tk.FS.open(path, "w");
  tk.FS.write(stream, bytes, 0, bytes.length, 0, true);
  tk.FS.close(stream);
}

// The bytes as unsigned ones: a file whose first write came from the
// module's memory holds them in a signed array.
function fileBytes(path) {
  const { contents, usedBytes } = tk.FS.lookupPath(path).node;
  return new Uint8Array(contents.buffer, contents.byteOffset, usedBytes);
}

// Runs a program as its command line would, in a fresh folder holding
// `inputs`; gives its status, what it printed and the files it wrote.
function run(program, args, inputs, after) {
  const FS = tk.FS;
  const dir = `/run-${++runs}`;
  FS.mkdir(dir);
  for (const [name, bytes] of inputs) putFile(`${dir}/${name}`, bytes);
  FS.chdir(dir);
  printed = [];
  let status;
  try {
    status = tk.ccall("tilekit_run", "number", ["string", "string"], [program, args.join("\n")]);
    if (after && status === 0) after();
  } finally {
    FS.chdir("/");
  }
  const written = [];
  for (const name of FS.readdir(dir)) {
    if (name === "." || name === "..") continue;
    const path = `${dir}/${name}`;
    if (!inputs.has(name)) written.push({ name, bytes: fileBytes(path) });
    FS.unlink(path);
  }
  FS.rmdir(dir);
  return { status, text: new TextDecoder("latin1").decode(new Uint8Array(printed)), written };
}

function withPalette(inputs, args) {
  if (palette) {
    inputs.set(palette.name, palette.bytes);
    args.push("-pal", palette.name);
  }
  return args;
}

// tilerip's files, zipped as <base>.zip: the table first, then the sheets.
function rip(png) {
  const inputs = new Map([[dt1, files.get(dt1)]]);
  const args = withPalette(inputs, [dt1]);
  if (png) args.push("-png");
  const r = run("tilerip", args, inputs);
  if (r.status !== 0) return { status: r.status, text: r.text };
  const tableFile = r.written.find((f) => f.name.endsWith(".txt"));
  const base = tableFile ? tableFile.name.slice(0, -4) : dt1;
  const order = (f) => (f === tableFile ? "" : f.name);
  r.written.sort((a, b) => (order(a) < order(b) ? -1 : 1));
  return { status: 0, text: r.text, download: { name: `${base}.zip`, blob: writeZip(r.written) } };
}

function pack() {
  const inputs = new Map([[table, files.get(table)]]);
  for (const [name, bytes] of files) if (kindOf(name) === "sheet") inputs.set(name, bytes);
  const r = run("tilepak", withPalette(inputs, [table]), inputs);
  const dt1File = r.written.find((f) => f.name.startsWith("NEW_"));
  if (r.status !== 0 || !dt1File) return { status: r.status, text: r.text };
  return { status: 0, text: r.text, download: { name: dt1File.name, blob: new Blob([dt1File.bytes]) } };
}

// tileview's pages, and where each block lies on them.
function view(flags) {
  const inputs = new Map([[dt1, files.get(dt1)]]);
  const args = withPalette(inputs, [dt1]);
  if (flags) args.push("-flags");
  let layout = null;
  const r = run("tileview", args, inputs, () => {
    // The layout reads the file again, and says so: not tileview's words.
    const said = printed.length;
    const json = tk.ccall("tilekit_layout", "string", ["string", "number"], [dt1, flags ? 1 : 0]);
    printed.length = said;
    if (json) layout = JSON.parse(json);
  });
  const pages = r.written.filter((f) => f.name.endsWith(".png")).sort((a, b) =>
    pageNumber(a.name) - pageNumber(b.name));
  return { status: r.status, text: r.text, layout,
           pages: pages.map((p) => new Blob([p.bytes], { type: "image/png" })) };
}

function pageNumber(name) {
  const m = /-view-(\d+)\.png$/.exec(name);
  return m ? Number(m[1]) : 1;
}

function missing(what) {
  return { status: 1, text: `open ${what} first\n` };
}

const actions = {
  async init({ remembered }) {
    await module();
    if (remembered) palette = remembered;
    return { status: 0, files: summary() };
  },
  async open({ list }) {
    const notes = [];
    newPalette = null;
    const newDt1 = await open(list, notes);
    return { status: notes.length ? 1 : 0, text: notes.join("\n") + (notes.length ? "\n" : ""),
             files: summary(), newDt1, newPalette };
  },
  async forget() {
    palette = null;
    return { status: 0, files: summary() };
  },
  async rip({ png }) { return dt1 ? rip(png) : missing("a DT1 file"); },
  async pack() { return table ? pack() : missing("a table (.txt or .ini)"); },
  async view({ flags }) { return dt1 ? view(flags) : missing("a DT1 file"); },
};

// One action at a time, in the order asked.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const { id, op, ...args } = event.data;
  if (op === "init" && args.wasm) wasmBinary = args.wasm;
  queue = queue.then(async () => {
    let reply;
    try {
      await module();
      reply = await actions[op](args);
    } catch (e) {
      if (op === "init") {
        reply = { status: 1, text: "this browser cannot run the page's WebAssembly module " +
                  `(a browser of the last few years can): ${e && e.message ? e.message : e}\n` };
        self.postMessage({ id, ...reply });
        return;
      }
      // The module stopped (out of memory past its limit, or a fault): a
      // new one takes the next action; the files opened are kept.
      tk = null;
      const text = new TextDecoder("latin1").decode(new Uint8Array(printed));
      reply = { status: 1, text: `${text}${text && !text.endsWith("\n") ? "\n" : ""}` +
        `the page could not finish this: ${e && e.message ? e.message : e}\n` };
    }
    // Files go as Blobs: the page hands them on without a copy.
    self.postMessage({ id, ...reply });
  });
};
