// The page's worker: it keeps the opened files and runs the programs' own
// code, compiled to WebAssembly, on them, off the page's thread. Each run
// is in a folder of its own in the module's memory, removed after it; what
// a program prints comes back byte for byte.
//
// The set of files the page shows is kept here: at most one tile set, one
// palette, the tables and the sheets by the name tilepak looks for. The
// editor's rows, order and history are the page's, and come with each
// request as `edit` {order, identity, fields, rows, sheets}: the edited
// set's blocks as tilepick picks them from the files kept here, its rows,
// whether any field differs from the blocks' own, and the sheets that
// replaced ripped ones. editedSet(edit) is that set as it would be packed.
import createTilekit from "./tilekit_web.js";
import { readZip, writeZip, ZipError } from "./zip.js";
import { extensionOf, kindOf, leafOf, same, sheetNameFor, sheetOf, SHEET_CODES, stemOf } from "./names.js";
import { blockList, pickArguments, sizeOf } from "./order.js";

const PALETTE_BYTES = 768;
const ROW_VALUES = 38;
// Rows of a page drawn at a time for the view (view.js's CANVAS_ROWS).
const CANVAS_ROWS = 256;

let tk = null;
let wasmBinary = null;
let printed = [];
let runs = 0;

// The page as one file sends the module's bytes with "init": the loader
// then fetches nothing, and locateFile keeps it from making the module's
// URL from import.meta, which the file's classic worker script has not.
async function module() {
  if (!tk) {
    tk = await createTilekit({
      ...(wasmBinary ? { wasmBinary, locateFile: (name) => name } : {}),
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

// Programs print bytes; names in them are UTF-8, as the page gave them.
const decoder = new TextDecoder("utf-8");
function printedText() {
  return decoder.decode(new Uint8Array(printed));
}

// ---- the opened set ------------------------------------------------------

// The tile set: {name, bytes, before, packed} where `before` is the tile
// set a pack replaced, to mark what it changed, and `packed` says it was
// packed here.
let dt1 = null;
// {name, bytes, source: "opened" | "remembered" | "sample"}
let palette = null;
let remembered = null;
// Tables and sheets by their names in lower case: {name, bytes}.
const tables = new Map();
const sheets = new Map();  // by "<base>-<code>" in lower case
let pickedTable = null;    // lower-case name, when the user chose
// The files of a pick that brought a tile set while the open one has edits
// not downloaded: none of them is opened until the page's answer.
let waiting = null;
// The sheets offered to replace the open tile set's ripped ones.
let offered = new WeakSet();

function sheetKey(name) {
  const s = sheetOf(name);
  return s && `${s.base}-${s.code}`.toLowerCase();
}

function baseOfDt1() {
  return dt1 && stemOf(dt1.name);
}

// The tables that go with what is open: those of the sheets' base names,
// else the tile set's, else all.
function candidateTables() {
  const all = [...tables.values()];
  const bases = new Set([...sheets.values()].map((s) => sheetOf(s.name).base.toLowerCase()));
  let fit = all.filter((t) => bases.has(stemOf(t.name).toLowerCase()));
  if (!fit.length && !sheets.size && dt1) fit = all.filter((t) => same(stemOf(t.name), baseOfDt1()));
  if (!fit.length && !sheets.size && !dt1) fit = all;
  return fit;
}

// The table Pack takes: the one picked, or the only one that fits.
function chosenTable() {
  const fit = candidateTables();
  if (pickedTable && fit.some((t) => t.name.toLowerCase() === pickedTable)) return tables.get(pickedTable);
  return fit.length === 1 ? fit[0] : null;
}

function summary() {
  const chosen = chosenTable();
  const fit = candidateTables();
  return {
    dt1: dt1 && { name: dt1.name, packed: Boolean(dt1.packed) },
    palette: palette && { name: palette.name, source: palette.source, bytes: palette.bytes.slice() },
    remembered: Boolean(remembered),
    tables: [...tables.values()].map((t) => ({
      name: t.name, chosen: t === chosen, fits: fit.includes(t),
    })).sort((a, b) => a.name.localeCompare(b.name)),
    pick: !chosen && fit.length > 1,
    sheets: [...sheets.values()].map((s) => s.name).sort(),
  };
}

// The sample's palette is for the sample: another tile set goes back to
// the palette kept in the browser, or to none.
function leaveSamplePalette() {
  if (palette && palette.source === "sample") palette = remembered && { ...remembered, source: "remembered" };
}

function setDt1(file, before = null) {
  dt1 = { name: file.name, bytes: file.bytes, before };
  forgetEdit();
  offered = new WeakSet();
}

// Nothing of the last tile set's edit is kept.
function forgetEdit() {
  editRip = null;
  replacementStore.clear();
  sources = new Map(dt1 ? [[0, { name: dt1.name, bytes: dt1.bytes }]] : []);
  nextSource = 1;
  lastPicked = null;
  shown = null;
}

// The files of a list of {name, bytes}, zips unpacked; notes say what was
// not opened. A zip's own zips are not opened: each level may unpack to the
// limit, so nesting would multiply it, and a zip that holds itself would
// never end.
async function unpack(list, notes) {
  const files = [];
  for (const { name: path, bytes } of list) {
    const name = leafOf(path);
    if (!name) continue;
    if (kindOf(name) !== "zip") {
      files.push({ name, bytes });
      continue;
    }
    let entries;
    try {
      entries = await readZip(bytes);
    } catch (e) {
      if (!(e instanceof ZipError)) throw e;
      notes.push({ text: `can't open ${name}: ${e.message}`, refused: true });
      continue;
    }
    for (const entry of entries) {
      if (kindOf(entry.name) === "zip") {
        notes.push({ text: `${entry.name} in ${name}: a zip inside a zip is not opened; unpack it and open it on its own`,
                     refused: true });
      } else if (leafOf(entry.name)) {
        files.push({ name: leafOf(entry.name), bytes: entry.bytes });
      }
    }
  }
  return files;
}

// The table opened under a base name, if any.
function tableOf(base) {
  return [...tables.values()].find((t) => same(stemOf(t.name), base)) || null;
}

// The sheet a name stands for: tilerip's names, and a browser's second
// download of one ("x-fs (1).png"), which is that sheet again.
function sheetName(name, notes) {
  if (sheetOf(name)) return name;
  const copy = /^(.*) \(\d+\)(\.[^.]*)$/.exec(name);
  if (copy && sheetOf(copy[1] + copy[2])) {
    const taken = copy[1] + copy[2];
    notes.push({ text: `${name} is taken as ${taken}: a browser names a second download of a file so` });
    return taken;
  }
  return null;
}

// What a misnamed sheet should be called to be taken.
function misnamed(name) {
  const base = baseOfDt1();
  const m = /^(.*?)[\s_.-]*(fa|fs|wu|wd)(?:\s*\(\d+\))?\.(pcx|png)$/i.exec(name);
  const extension = extensionOf(name);
  if (m) {
    const wanted = sheetNameFor(base || m[1], m[2].toLowerCase(), extension);
    return `${name} not opened: tilerip names sheets <name>-fa, -fs, -wu or -wd, then .pcx or .png; ` +
           (base ? `this one would be taken as ${wanted}, a sheet of ${dt1.name}` : `this one would be taken as ${wanted}`);
  }
  if (base) {
    return `${name} not opened: the sheets of ${dt1.name} are named ${base}-fa, ${base}-fs, ${base}-wu and ` +
           `${base}-wd (.png or .pcx)`;
  }
  return `${name} not opened: a sheet is named as tilerip names it, <name>-fa, -fs, -wu or -wd, then .pcx or .png`;
}

// Opens files; notes say what each is used for, or why it was not opened.
function openFiles(files, how, notes) {
  const result = { dt1: false, palette: false };

  // The palette first: the tile set is drawn with it.
  let taken = null;
  for (const p of files.filter((f) => kindOf(f.name) === "palette")) {
    if (p.bytes.length !== PALETTE_BYTES) {
      notes.push({ text: `${p.name} is ${p.bytes.length} bytes: a palette file holds 256 colours in ${PALETTE_BYTES} bytes; not opened`, refused: true });
    } else if (taken) {
      notes.push({ text: `${p.name} not opened: one palette at a time, and ${taken.name} is open`, refused: true });
    } else {
      taken = p;
      palette = { name: p.name, bytes: p.bytes, source: how.sample ? "sample" : "opened" };
      result.palette = true;
    }
  }

  const dt1s = files.filter((f) => kindOf(f.name) === "dt1");
  if (dt1s.length) {
    const first = dt1s[0];
    for (const other of dt1s.slice(1)) {
      notes.push({ text: `${other.name} not opened: one tile set at a time, and ${first.name} is open`, refused: true });
    }
    if (!result.palette && !how.sample) leaveSamplePalette();
    setDt1(first);
    result.dt1 = true;
  }
  // A tile set drawn says its palette is used; without one, it is said here.
  if (taken && !dt1) notes.push({ text: `${taken.name} is open: a tile set opened is drawn with it` });

  for (const t of files.filter((f) => kindOf(f.name) === "table")) {
    const key = t.name.toLowerCase();
    notes.push({ text: tables.has(key) ? `${t.name} replaces the one opened before` : `${t.name} is opened for Pack` });
    tables.set(key, { name: t.name, bytes: t.bytes });
  }

  for (const s of files.filter((f) => kindOf(f.name) === "sheet")) {
    const name = sheetName(s.name, notes);
    if (!name) {
      notes.push({ text: misnamed(s.name), refused: true });
      continue;
    }
    const parts = sheetOf(name);
    const ofDt1 = dt1 && same(parts.base, baseOfDt1());
    const table = tableOf(parts.base);
    if (dt1 && !ofDt1 && !table) {
      const base = baseOfDt1();
      notes.push({ text: `${name} not opened: the sheets of ${dt1.name} are named ${base}-fa, ${base}-fs, ` +
                 `${base}-wu and ${base}-wd (.png or .pcx), here ${sheetNameFor(base, parts.code, parts.extension)}; ` +
                 `a sheet of another set goes with its table (${parts.base}.txt), or clear the files first`, refused: true });
      continue;
    }
    const key = sheetKey(name);
    const had = sheets.get(key);
    if (had && had.name === name) notes.push({ text: `${name} replaces the one opened before` });
    else if (had) notes.push({ text: `${name} replaces ${had.name}: tilepak takes one sheet of a kind` });
    sheets.set(key, { name, bytes: s.bytes });
    if (table) {
      notes.push({ text: `${name} is opened for Pack, with ${table.name}` });
    } else if (!dt1) {
      notes.push({ text: `${name} is opened: it waits for ${parts.base}.dt1, whose ripped sheet it replaces, ` +
                         `or for ${parts.base}.txt, to be packed with it` });
    }
  }

  for (const f of files) {
    if (!kindOf(f.name)) notes.push({ text: `${f.name}: not a file tilekit reads (a .dt1, .dat, .txt, .ini, .pcx, .png or .zip)`, refused: true });
  }
  return result;
}

// Sheets of the open tile set's name with no table of theirs replace its
// ripped sheets, whenever and however they came; each is offered once.
function pendingSheets() {
  if (!dt1) return [];
  const base = baseOfDt1();
  if (tableOf(base)) return [];
  return [...sheets.values()].filter((s) => same(sheetOf(s.name).base, base) && !offered.has(s));
}

function remove(name) {
  const key = name.toLowerCase();
  if (dt1 && dt1.name === name) {
    dt1 = null;
    forgetEdit();
  } else if (palette && palette.name === name) {
    palette = null;
  } else if (tables.has(key)) {
    tables.delete(key);
    if (pickedTable === key) pickedTable = null;
  } else {
    for (const [k, s] of sheets) if (s.name === name) sheets.delete(k);
  }
}

// ---- runs --------------------------------------------------------------------

// Fresh memory is dear in a browser: files go into the module's memory
// files and come out of them without a copy. An input file keeps the
// store's bytes, which no program writes to.
function putFile(path, bytes) {
  const stream = tk.FS.open(path, "w");
  tk.FS.write(stream, bytes, 0, bytes.length, 0, true);
  tk.FS.close(stream);
}

// The bytes as unsigned ones: a file whose first write came from the
// module's memory holds them in a signed array, a copy of its own that the
// file's removal leaves to whoever keeps it.
function fileBytes(path) {
  const { contents, usedBytes } = tk.FS.lookupPath(path).node;
  return new Uint8Array(contents.buffer, contents.byteOffset, usedBytes);
}

// Runs fn in a fresh folder holding `inputs`, then removes the folder;
// gives the files fn left there that were not inputs.
function inFolder(inputs, fn) {
  const FS = tk.FS;
  const dir = `/run-${++runs}`;
  FS.mkdir(dir);
  for (const [name, bytes] of inputs) putFile(`${dir}/${name}`, bytes);
  FS.chdir(dir);
  const written = [];
  try {
    fn();
  } finally {
    FS.chdir("/");
    for (const name of FS.readdir(dir)) {
      if (name === "." || name === "..") continue;
      const path = `${dir}/${name}`;
      if (!inputs.has(name)) written.push({ name, bytes: fileBytes(path) });
      FS.unlink(path);
    }
    FS.rmdir(dir);
  }
  return written;
}

// Runs a program as its command line would, in a fresh folder holding
// `inputs`; gives its status, what it printed and the files it wrote.
// `before` and `after` run in the folder, before and after the program.
function run(program, args, inputs, { before, after } = {}) {
  let status;
  printed = [];
  const written = inFolder(inputs, () => {
    if (before) before();
    status = tk.ccall("tilekit_run", "number", ["string", "string"], [program, args.join("\n")]);
    if (after && status === 0) after();
  });
  return { status, text: printedText(), written };
}

function withPalette(inputs, args) {
  if (palette) {
    inputs.set(palette.name, palette.bytes);
    args.push("-pal", palette.name);
  }
  return args;
}

function needsPalette(what) {
  return { status: 1, noPalette: true, text: `open the act's palette (a .dat file) to ${what}\n` };
}

function missing(what) {
  return { status: 1, text: `open ${what} first\n` };
}

// tilerip's files, zipped as <base>-png.zip or <base>-pcx.zip: the table
// first, then the sheets. After block actions, those of the edited set's
// blocks as picked, so that a sheet painted over them replaces the ripped
// one slot for slot.
function rip(png, edit) {
  if (!dt1) return missing("a DT1 file");
  if (!palette) return needsPalette("rip this tile set");
  const set = edit && !edit.identity ? pickedOf(edit.order) : dt1;
  if (set.status) return set;
  const inputs = new Map([[dt1.name, set.bytes]]);
  const args = withPalette(inputs, [dt1.name]);
  if (png) args.push("-png");
  const r = run("tilerip", args, inputs);
  if (r.status !== 0) return { status: r.status, text: r.text };
  if (set !== dt1) {
    const n = sizeOf(edit.order);
    r.text += `the rip is of the edited set's ${n} ${n === 1 ? "block" : "blocks"} as picked` +
              (edit.fields ? ", without their field edits: Download table has them\n" : "\n");
  }
  const tableFile = r.written.find((f) => f.name.endsWith(".txt"));
  const base = tableFile ? tableFile.name.slice(0, -4) : stemOf(dt1.name);
  const order = (f) => (f === tableFile ? "" : f.name);
  r.written.sort((a, b) => (order(a) < order(b) ? -1 : 1));
  return { status: 0, text: r.text,
           download: { name: `${base}-${png ? "png" : "pcx"}.zip`, blob: writeZip(r.written) } };
}

// What tilepak names the DT1 of a table. Only that name will do: the
// edited set's own table, written beside it, may start with NEW_ too, as
// when the set opened was packed by tilepak.
function packedName(table) {
  const dot = table.lastIndexOf(".");
  return `NEW_${dot < 0 ? table : table.slice(0, dot)}.dt1`;
}

// tilepak on the chosen table and the sheets of its name, put where
// tilepak looks for them whatever their case. The packed tile set becomes
// the open one, unless the page has edits of the open one not downloaded.
function pack({ editing }) {
  const table = chosenTable();
  if (!table) {
    const fit = candidateTables();
    if (fit.length > 1) {
      return { status: 1, text: `several tables could go with these files (${fit.map((t) => t.name).sort().join(", ")}): ` +
                                "pick the one to pack in the list of files\n" };
    }
    const names = [...sheets.values()].map((s) => s.name);
    if (names.length) {
      const base = sheetOf(names[0]).base;
      return { status: 1, text: `no table goes with the sheets opened (${names.join(", ")}): open ${base}.txt\n` };
    }
    return missing("a table (.txt or .ini)");
  }
  const base = stemOf(table.name);
  const inputs = new Map([[table.name, table.bytes]]);
  for (const s of sheets.values()) {
    const parts = sheetOf(s.name);
    if (same(parts.base, base)) inputs.set(sheetNameFor(base, parts.code, parts.extension), s.bytes);
  }
  const r = run("tilepak", withPalette(inputs, [table.name]), inputs);
  const packed = r.written.find((f) => f.name === packedName(table.name));
  if (r.status !== 0 || !packed) return { status: r.status, text: r.text };
  const bytes = packed.bytes;
  const reply = { status: 0, text: r.text, download: { name: packed.name, blob: new Blob([bytes]) } };
  if (editing) {
    reply.text += `${packed.name} is not shown: ${dt1.name} has edits not downloaded\n`;
  } else {
    setDt1({ name: packed.name, bytes }, dt1 ? dt1.bytes : null);
    dt1.packed = true;
    reply.dt1 = true;
  }
  return reply;
}

// ---- the edited set ------------------------------------------------------

// tilerip's table and PNG sheets of the edited set's blocks as picked
// (the open tile set's, before any block action), made on the first edit,
// again after a change of palette or of blocks: {palette, of, table,
// base, sheets} with sheets[kind] = {name, bytes}.
let editRip = null;
// Sheets that replaced ripped ones, by the id the page's history keeps.
const replacementStore = new Map();
let nextReplacement = 1;

function ripForEditing(set) {
  if (editRip && editRip.palette === palette.bytes && editRip.of === set.bytes) return null;
  const inputs = new Map([[dt1.name, set.bytes]]);
  const r = run("tilerip", withPalette(inputs, [dt1.name, "-png"]), inputs);
  if (r.status !== 0) return { status: r.status, text: r.text };
  const table = r.written.find((f) => f.name.endsWith(".txt"));
  const ripped = { palette: palette.bytes, of: set.bytes, table: table.name, base: table.name.slice(0, -4),
                   sheets: [] };
  for (const f of r.written) {
    const s = sheetOf(f.name);
    if (s) ripped.sheets[s.kind] = { name: f.name, bytes: f.bytes };
  }
  editRip = ripped;
  return null;
}

function rowsFile(rows) {
  return new Uint8Array(rows.buffer, rows.byteOffset, rows.byteLength);
}

// The inputs of a pack of the edited set: the table tilerip's printer
// writes from `rows`, the sheets ripped of `set` but where `chosen[kind]`
// names a replacement. Gives a fault's reply, or null.
function editedInputs(set, rows, chosen, inputs) {
  if (!palette) return needsPalette("edit this tile set");
  const fault = ripForEditing(set);
  if (fault) return fault;
  for (let kind = 0; kind < SHEET_CODES.length; kind++) {
    const id = chosen && chosen[kind];
    if (id) {
      const s = replacementStore.get(id);
      inputs.set(sheetNameFor(editRip.base, SHEET_CODES[kind], sheetOf(s.name).extension), s.bytes);
    } else if (editRip.sheets[kind]) {
      inputs.set(editRip.sheets[kind].name, editRip.sheets[kind].bytes);
    }
  }
  inputs.set("rows.bin", rowsFile(rows));
  return null;
}

// The edited set last packed, by what it was packed from: drawing the set
// again after an edit packs it, and a download of the same rows and sheets
// takes that pack.
let lastPack = null;

function samePack(set, rows, chosen) {
  if (!lastPack || lastPack.set !== set.bytes || lastPack.palette !== palette ||
      lastPack.chosen.join(",") !== chosen.join(",") || lastPack.rows.length !== rows.length) return false;
  for (let i = 0; i < rows.length; i++) if (lastPack.rows[i] !== rows[i]) return false;
  return true;
}

// tilepak on the edited set: `rows` with the sheets ripped of its blocks
// as picked, or those chosen to replace them; {status, text, bytes, name}.
function packEdited({ order, identity, rows, sheets: chosen }) {
  if (!dt1) return missing("a DT1 file");
  const set = identity ? dt1 : pickedOf(order);
  if (set.status) return set;
  if (samePack(set, rows, chosen)) return lastPack.result;
  const result = packAnew(set, rows, chosen);
  lastPack = { set: set.bytes, rows: rows.slice(), chosen: chosen.slice(), palette, result };
  return result;
}

function packAnew(set, rows, chosen) {
  const inputs = new Map();
  const fault = editedInputs(set, rows, chosen, inputs);
  if (fault) return fault;
  const table = editRip.table;
  const r = run("tilepak", withPalette(inputs, [table]), inputs, {
    before: () => {
      if (tk.ccall("tilekit_write_table", "number", ["string", "string"], ["rows.bin", table]) !== 0) {
        throw new Error("the edited table could not be written");
      }
    },
  });
  const packed = r.written.find((f) => f.name === packedName(table));
  if (r.status !== 0 || !packed) return { status: r.status || 1, text: r.text };
  return { status: 0, text: r.text, name: packed.name, bytes: packed.bytes };
}

// The edited table's text, as tilerip's printer writes it.
function tableText(rows) {
  let text = null;
  inFolder(new Map([["rows.bin", rowsFile(rows)]]), () => {
    if (tk.ccall("tilekit_write_table", "number", ["string", "string"], ["rows.bin", "table.txt"]) === 0) {
      text = tk.FS.readFile("table.txt");
      tk.FS.unlink("table.txt");
    }
  });
  return text;
}

// Rows whose pcx_file is not the sheet tilerip gives their fields, as
// [[row, kind], ...].
function movedKinds(rows) {
  let moved = [];
  inFolder(new Map([["rows.bin", rowsFile(rows)]]), () => {
    const json = tk.ccall("tilekit_moved_kinds", "string", ["string"], ["rows.bin"]);
    if (json) moved = JSON.parse(json);
  });
  return moved;
}

// The blocks of `after` whose bytes differ from `before`'s.
function changedBlocks(before, after) {
  let changed = [];
  inFolder(new Map([["before.dt1", before], ["after.dt1", after]]), () => {
    const json = tk.ccall("tilekit_changed_blocks", "string", ["string", "string"], ["before.dt1", "after.dt1"]);
    if (json) changed = JSON.parse(json);
  });
  return changed;
}

// ---- the view --------------------------------------------------------------

// tileview's pages of `file` and where each block lies on them.
function viewOf(file, flags) {
  const inputs = new Map([[file.name, file.bytes]]);
  const args = withPalette(inputs, [file.name]);
  if (flags) args.push("-flags");
  let layout = null;
  const r = run("tileview", args, inputs, {
    after: () => {
      // The layout reads the file again, and says so: not tileview's words.
      const said = printed.length;
      const json = tk.ccall("tilekit_layout", "string", ["string", "number"], [file.name, flags ? 1 : 0]);
      printed.length = said;
      if (json) layout = JSON.parse(json);
    },
  });
  if (r.status === 0 && !layout) {
    return { status: 1, text: `${r.text}the page could not tell where the blocks of ${file.name} lie\n` };
  }
  const pages = r.written.filter((f) => f.name.endsWith(".png")).sort((a, b) =>
    pageNumber(a.name) - pageNumber(b.name));
  return { status: r.status, text: r.text, layout,
           pages: pages.map((p) => new Blob([p.bytes], { type: "image/png" })) };
}

function pageNumber(name) {
  const m = /-view-(\d+)\.png$/.exec(name);
  return m ? Number(m[1]) : 1;
}

// The open tile set drawn, or the edited set as it would be packed: its
// blocks as picked are drawn where they are seen, without tileview's pages
// made whole (see show).
function view({ flags, edit }) {
  if (!dt1) return missing("a DT1 file");
  if (!palette) return needsPalette("draw this tile set");
  if (!edit) {
    const reply = viewOf(dt1, flags);
    if (reply.status === 0 && dt1.before) reply.changed = changedBlocks(dt1.before, dt1.bytes);
    return reply;
  }
  if (!edit.identity && !edit.fields && !edit.sheets.some(Boolean)) return show({ order: edit.order, flags });
  const packed = packEdited(edit);
  if (packed.status !== 0) return { status: packed.status, text: packed.text };
  const set = edit.identity ? dt1 : pickedOf(edit.order);
  // Drawn under the tile set's own name, as its title says.
  const reply = viewOf({ name: dt1.name, bytes: packed.bytes }, flags);
  if (reply.status === 0) {
    reply.changed = changedBlocks(set.bytes, packed.bytes);
    reply.moved = movedKinds(edit.rows);
  }
  return reply;
}

// ---- the laid picture ------------------------------------------------------

// What the page's laid picture shows: the set, palette, size and seed it
// was drawn for, the seed following a Shuffle.
let laidShown = null;

// tileview -lay's picture of the open tile set, or of the edited set as it
// would be packed, and where each block lies on it; or that the page shows
// it already, when it says it keeps one.
function laid({ edit, size, seed, keep }) {
  if (!dt1) return missing("a DT1 file");
  if (!palette) return needsPalette("draw this tile set");
  let bytes = dt1.bytes;
  if (edit) {
    const packed = editedSet(edit);
    if (packed.status !== 0) return { status: packed.status, text: packed.text };
    bytes = packed.bytes;
  }
  const drawing = { bytes, palette, size, seed };
  if (keep && laidShown && Object.keys(drawing).every((k) => laidShown[k] === drawing[k])) {
    return { status: 0, unchanged: true };
  }
  laidShown = null;
  let json = "";
  printed = [];
  // Under the tile set's own name, as its title says.
  const written = inFolder(new Map([[dt1.name, bytes], [palette.name, palette.bytes]]), () => {
    json = tk.ccall("tilekit_laid", "string", ["string", "string", "number", "number"],
                    [dt1.name, palette.name, size, seed]);
  });
  if (!json) return { status: 1, text: printedText() };
  laidShown = drawing;
  const number = (name) => Number((/-laid-(\d+)\.png$/.exec(name) || [0, 1])[1]);
  const pages = written.filter((f) => f.name.endsWith(".png")).sort((a, b) => number(a.name) - number(b.name));
  return { status: 0, layout: JSON.parse(json), pages: pages.map((p) => new Blob([p.bytes], { type: "image/png" })) };
}

// The variants each floor area shows for another seed, and the legend's
// rows for it, that the page lays its picture again with.
function shuffle({ size, seed, groups }) {
  let json = "";
  printed = [];
  const written = inFolder(new Map(), () => {
    json = tk.ccall("tilekit_laid_shuffle", "string", ["number", "number", "string", "string"],
                    [size, seed, groups, "legend.rgba"]);
  });
  if (!json) return { status: 1, text: printedText() };
  if (laidShown) laidShown = { ...laidShown, seed };
  const reply = JSON.parse(json);
  return { status: 0, variants: reply.variants, legend: { ...reply.legend, rgba: written[0].bytes.slice() } };
}

// Where a sheet leaves out a slot the rows need on the ripped sheet of its
// kind it replaces, or "".
function slotOutside(rows, kind, sheet, ripped) {
  let text = "";
  inFolder(new Map([["rows.bin", rowsFile(rows)], ["sheet", sheet], ["ripped", ripped]]), () => {
    text = tk.ccall("tilekit_slot_outside", "string", ["string", "number", "string", "string"],
                    ["rows.bin", kind, "sheet", "ripped"]);
  });
  return text;
}

// What tilepak said of the sheets it read, such as pixels packed by colour.
function sheetNotes(text) {
  return text.split("\n").filter((line) => line.startsWith("sheet ")).map((line) => `${line}\n`).join("");
}

// Sheets opened under the names a rip gives them replace the ripped ones,
// each once it holds every slot its blocks need and tilepak takes it;
// `chosen` is the page's present choice. Those taken are one edit.
function replaceSheets({ edit, names }) {
  const rows = edit.rows;
  let candidate = edit.sheets.slice();
  let now = packEdited({ ...edit, sheets: candidate });
  let text = "";
  let refused = false;
  let taken = 0;
  for (const name of names) {
    const s = [...sheets.values()].find((f) => f.name === name);
    if (!s) continue;
    offered.add(s);
    const kind = sheetOf(s.name).kind;
    const ripped = editRip && editRip.sheets[kind];
    const outside = ripped ? slotOutside(rows, kind, s.bytes, ripped.bytes) : "";
    if (outside) {
      text += `${name} not taken: ${outside}; nothing was replaced\n`;
      refused = true;
      continue;
    }
    const id = `sheet-${nextReplacement++}`;
    replacementStore.set(id, { name: s.name, bytes: s.bytes });
    const next = candidate.slice();
    next[kind] = id;
    const after = packEdited({ ...edit, sheets: next });
    if (after.status !== 0) {
      replacementStore.delete(id);
      text += `${after.text}${name} not taken: nothing was replaced\n`;
      refused = true;
      continue;
    }
    if (now.status === 0 && now.bytes.length === after.bytes.length && now.bytes.every((b, i) => b === after.bytes[i])) {
      replacementStore.delete(id);
      text += `${name} packs as the sheet it replaces: nothing changed\n`;
      continue;
    }
    text += `${sheetNotes(after.text)}${name} replaces the ripped sheet\n`;
    candidate = next;
    now = after;
    taken++;
  }
  return { status: refused ? 1 : 0, chosen: candidate, unchanged: taken === 0, text };
}

// ---- the edited set's blocks --------------------------------------------------

// The files blocks are picked from, by the source the page's order names:
// 0 is the tile set opened; files added, and sets whose replaced sheets
// were packed into their blocks, follow. {name, bytes}, each under a name
// of its own in a run's folder.
let sources = new Map();
let nextSource = 1;

// What the edited set is downloaded as, as tilepak names the pack of its table.
function editedName() {
  return packedName(`${stemOf(dt1.name)}.txt`);
}

function addSource(name, bytes) {
  const taken = (n) => same(n, editedName()) || [...sources.values()].some((s) => same(s.name, n));
  let unique = name;
  for (let k = 2; taken(unique); k++) unique = `${stemOf(name)} (${k}).dt1`;
  const id = nextSource++;
  sources.set(id, { name: unique, bytes });
  return id;
}

// The inputs and tilepick's arguments after OUT for an order.
function pickInputs(order, inputs) {
  return pickArguments(order, (id) => {
    const s = sources.get(id);
    inputs.set(s.name, s.bytes);
    return s.name;
  });
}

// What tilepick said, without its lines of files opened and blocks picked.
function refusal(text) {
  return text.split("\n").filter((l) => l && !/^opening |^\d+ blocks? picked from /.test(l))
    .map((l) => `${l}\n`).join("");
}

// The blocks of the order as tilepick writes them, {status, name, bytes};
// the last one is kept, as drawing and packing ask for it in turn.
let lastPicked = null;

function pickedOf(order) {
  const key = order.join(",");
  if (lastPicked && lastPicked.key === key) return lastPicked.result;
  const inputs = new Map();
  const out = editedName();
  const r = run("tilepick", [out, ...pickInputs(order, inputs)], inputs);
  const file = r.written.find((f) => f.name === out);
  const result = r.status === 0 && file ? { status: 0, name: out, bytes: file.bytes }
    : { status: r.status || 1, text: refusal(r.text) };
  lastPicked = { key, result };
  return result;
}

// The edited set as it would be packed, {status, text, name, bytes, by}:
// with block actions only, the bytes tilepick writes of its blocks; with
// field edits or sheets replaced too, tilepak's of its edited table and
// the sheets ripped of its blocks as picked, or their replacements; before
// any block action, tilepak's of the tile set's own table.
function editedSet(edit) {
  if (!dt1) return missing("a DT1 file");
  if (!edit.identity && !edit.fields && !edit.sheets.some(Boolean)) {
    const picked = pickedOf(edit.order);
    return picked.status ? picked : { ...picked, by: "tilepick picks its blocks" };
  }
  const packed = packEdited(edit);
  return packed.status ? packed : { ...packed, by: "tilepak packs it" };
}

// The view of the edited set that the page shows a few rows at a time:
// {serial, pages}, its rows asked for by serial.
let shown = null;
let shownSerial = 0;

// The layout of the order's blocks, drawn as tilepick would write them and
// with `rows` in their headers when given; rows at `fresh` positions are
// the blocks' own, read here. {status, text, layout, bands: serial, rows:
// the page's rows `sight` names ([[page, top, bottom], ...]), drawn}.
function show({ order, rows = null, fresh = [], flags, sight = [] }) {
  if (!dt1) return missing("a DT1 file");
  if (!palette) return needsPalette("draw this tile set");
  const inputs = new Map();
  const args = [dt1.name, ...pickInputs(order, inputs)];
  inputs.set(palette.name, palette.bytes);
  let json = "";
  const layout = (values) => inFolder(values ? new Map([...inputs, ["rows.bin", rowsFile(values)]]) : inputs, () => {
    json = tk.ccall("tilekit_show_pick", "string", ["string", "number", "string", "string"],
                    [args.join("\n"), flags ? 1 : 0, palette.name, values ? "rows.bin" : ""]);
  });
  printed = [];
  layout(rows && !fresh.length ? rows : null);
  const table = json && rows && fresh.length ? JSON.parse(json).table : null;
  // A set tilerip cannot rip has no rows: the page refuses it.
  if (table) {
    const filled = rows.slice();
    for (const j of fresh) filled.set(table.rows[j].map((v) => v | 0), j * ROW_VALUES);
    layout(filled);
  }
  if (!json) {
    shown = null;
    return { status: 1, text: refusal(printedText()) };
  }
  const parsed = JSON.parse(json);
  shown = { serial: ++shownSerial, pages: parsed.pages };
  const drawn = [];
  for (const [page, top, bottom] of sight) {
    if (!parsed.pages[page]) continue;
    for (let k = Math.floor(top / CANVAS_ROWS); k * CANVAS_ROWS < Math.min(bottom, parsed.pages[page].height); k++) {
      const { pixels, width, rows: n } = shownRows({ serial: shown.serial, page, top: k * CANVAS_ROWS, count: CANVAS_ROWS });
      if (pixels) drawn.push({ page, top: k * CANVAS_ROWS, pixels, width, rows: n });
    }
  }
  return { status: 0, layout: parsed, bands: shown.serial, rows: drawn,
           transfer: drawn.map((d) => d.pixels.buffer) };
}

// Rows of a page of the view shown, as RGBA pixels handed over; {stale}
// once another view is shown.
function shownRows({ serial, page, top, count }) {
  if (!shown || shown.serial !== serial || !shown.pages[page]) return { status: 0, stale: true };
  const { width, height } = shown.pages[page];
  const rows = Math.max(0, Math.min(count, height - top));
  const at = tk.ccall("tilekit_shown_rows", "number", ["number", "number", "number"], [page, top, rows]);
  if (!at) return { status: 1, text: "the page could not draw these rows\n" };
  const pixels = tk.HEAPU8.slice(at, at + width * rows * 4);
  return { status: 0, pixels, width, rows, transfer: [pixels.buffer] };
}

// Tile sets opened to add their blocks: each kept as a source with its
// count of blocks, or refused with a line.
function addBlocks(list) {
  if (!dt1) return missing("a DT1 file");
  const added = [];
  let text = "";
  let status = 0;
  for (const { name: path, bytes } of list) {
    const name = leafOf(path);
    if (kindOf(name) !== "dt1") {
      text += `${name} not added: blocks are added from a DT1 file\n`;
      status = 1;
      continue;
    }
    const id = addSource(name, bytes);
    const stored = sources.get(id).name;
    let count = -1;
    printed = [];
    inFolder(new Map([[stored, bytes]]), () => {
      count = tk.ccall("tilekit_pick_count", "number", ["string"], [[stored, stored].join("\n")]);
    });
    if (count > 0) {
      added.push({ source: id, name, count });
      continue;
    }
    sources.delete(id);
    const said = refusal(printedText());
    text += /^nothing picked/.test(said) ? `${name} not added: it holds no block\n`
      : `${said}${name} not added\n`;
    status = 1;
  }
  return { status, text, added };
}

// The edited set with its replaced sheets packed into its blocks, as a
// source of its own: block actions then carry the pixels painted with the
// blocks, whose places on the sheets change. `opened` is the set's rows
// as picked. {status, source, changed: the blocks whose pixels the
// sheets changed}.
function bake({ edit, opened }) {
  const packed = packEdited({ ...edit, rows: opened });
  if (packed.status) return packed;
  const set = edit.identity ? dt1 : pickedOf(edit.order);
  const changed = changedBlocks(set.bytes, packed.bytes);
  return { status: 0, source: addSource(packed.name, packed.bytes), changed };
}

// The blocks whose fields `text` names, as tilekit_find gives them.
function find(rows, text) {
  let json = "";
  inFolder(new Map([["rows.bin", rowsFile(rows)]]), () => {
    json = tk.ccall("tilekit_find", "string", ["string", "string"], ["rows.bin", text]);
  });
  if (!json) return { status: 1, text: "the blocks could not be searched\n" };
  return { status: 0, ...JSON.parse(json) };
}

// The picked blocks, in their order in the edited set, of the DT1 file
// Download DT1 gives: tilepick's bytes of them, as <base>-part.dt1.
function downloadPart(edit, picked) {
  if (!picked.length) return { status: 1, text: "pick the blocks to download first\n" };
  const set = editedSet(edit);
  if (set.status) return set;
  const name = `${stemOf(dt1.name)}-part.dt1`;
  const blocks = [...new Set(picked)].sort((a, b) => a - b);
  const list = blockList(blocks);
  const r = run("tilepick", [name, set.name, "-blocks", list], new Map([[set.name, set.bytes]]));
  const file = r.written.find((f) => f.name === name);
  if (r.status !== 0 || !file) return { status: r.status || 1, text: refusal(r.text) };
  const n = blocks.length;
  return { status: 0, text: `${name} holds the ${n} picked ${n === 1 ? "block" : "blocks"} ` +
                            `of ${set.name} (${list}), as tilepick picks them\n`,
           download: { name, blob: new Blob([file.bytes]) } };
}

// A reply to files opened: what each was used for, and what the page must
// do next.
function openedReply(files, how, notes) {
  const opened = openFiles(files, how, notes);
  const reply = { status: notes.some((n) => n.refused) ? 1 : 0,
                  text: notes.map((n) => `${n.text}\n`).join(""), files: summary(), ...opened };
  if (opened.palette && palette.source === "opened") {
    remembered = { name: palette.name, bytes: palette.bytes };
    reply.remember = remembered;
  }
  return reply;
}

const actions = {
  async init({ remembered: kept }) {
    await module();
    remembered = kept && kept.bytes.length === PALETTE_BYTES ? kept : null;
    if (remembered) palette = { ...remembered, source: "remembered" };
    return { status: 0, files: summary() };
  },
  async open({ list, sample, editing }) {
    const notes = [];
    const files = await unpack(list, notes);
    const incoming = files.find((f) => kindOf(f.name) === "dt1");
    if (!editing || !incoming) return openedReply(files, { sample }, notes);
    // Nothing of this pick may change the set being edited before the answer.
    waiting = files;
    return { status: notes.some((n) => n.refused) ? 1 : 0, text: notes.map((n) => `${n.text}\n`).join(""),
             files: summary(), waiting: incoming.name };
  },
  async answer({ open }) {
    const held = waiting;
    waiting = null;
    if (!held) return { status: 0, files: summary() };
    if (open) return openedReply(held, {}, []);
    const incoming = held.find((f) => kindOf(f.name) === "dt1");
    let text = `${incoming.name} not opened: the edits of ${dt1.name} are kept\n`;
    for (const f of held) if (f !== incoming) text += `${f.name} not opened: it came with ${incoming.name}\n`;
    return { status: 0, text, files: summary() };
  },
  async pending() {
    return { status: 0, names: pendingSheets().map((s) => s.name) };
  },
  async remove({ name }) {
    remove(name);
    return { status: 0, files: summary() };
  },
  async clear() {
    dt1 = null;
    forgetEdit();
    tables.clear();
    sheets.clear();
    pickedTable = null;
    leaveSamplePalette();
    return { status: 0, files: summary() };
  },
  async pick({ name }) {
    pickedTable = name.toLowerCase();
    return { status: 0, files: summary() };
  },
  async forget() {
    remembered = null;
    if (palette && palette.source !== "sample") palette = null;
    return { status: 0, files: summary() };
  },
  async rip({ png, edit }) { return rip(png, edit); },
  async pack({ editing }) {
    const reply = pack({ editing });
    return { ...reply, files: summary() };
  },
  async view(args) { return view(args); },
  async laid(args) { return laid(args); },
  async shuffle(args) { return shuffle(args); },
  async replace(args) { return replaceSheets(args); },
  async downloadDt1({ edit }) {
    const packed = editedSet(edit);
    if (packed.status !== 0) return { status: packed.status, text: packed.text };
    const n = edit.rows.length / ROW_VALUES;
    // tilepak's table here is the page's own: its name would mean nothing,
    // and what it said of the sheets was said when they were taken.
    return { status: 0, text: `${packed.name} holds the edited set of ${n} ` +
                              `${n === 1 ? "block" : "blocks"}, as ${packed.by}\n`,
             download: { name: packed.name, blob: new Blob([packed.bytes]) } };
  },
  async downloadPart({ edit, picked }) { return downloadPart(edit, picked); },
  async show(args) { return show(args); },
  async rows(args) { return shownRows(args); },
  async addBlocks({ list }) { return addBlocks(list); },
  async bake(args) { return bake(args); },
  async find({ rows, text }) { return find(rows, text); },
  async downloadTable({ rows }) {
    if (!dt1) return missing("a DT1 file");
    const text = tableText(rows);
    if (!text) return { status: 1, text: "the table could not be written\n" };
    const name = `${stemOf(dt1.name)}.txt`;
    return { status: 0, text: `${name} holds the edited table\n`,
             download: { name, blob: new Blob([text], { type: "text/plain" }) } };
  },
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
      editRip = null;
      shown = null;
      const text = printedText();
      reply = { status: 1, text: `${text}${text && !text.endsWith("\n") ? "\n" : ""}` +
        `the page could not finish this: ${e && e.message ? e.message : e}\n` };
    }
    // Files go as Blobs: the page hands them on without a copy; pixels
    // are handed over.
    const { transfer = [], ...rest } = reply;
    self.postMessage({ id, ...rest }, transfer);
  });
};
