// The page: what the user does, turned into the worker's work and the
// editor's edits, with the view, the details and the files shown as they
// are now. The work itself is the worker's; this thread shows and asks.
import "./faults.js";
import { act, beginWork, endWork, finish, later, showMessages, download } from "./actions.js";
import { ask, initArgs, sampleFiles, startWorker } from "./protocol.js";
import * as editor from "./editor.js";
import * as view from "./view.js";
import * as laid from "./laid.js";
import * as details from "./details.js";
import * as files from "./files.js";
import * as palette from "./palette.js";
import * as blockActions from "./blocks.js";
import { blocksText } from "./blocks.js";
import { BITS } from "./editor.js";

const $ = (id) => document.getElementById(id);
const body = document.body;

startWorker();

// ---- the view ---------------------------------------------------------------

let selection = [];
let bit = 0;
let moved = [];
let pixelsChanged = [];  // blocks the last drawing found changed, by their bytes

function select(picked, { scroll = false } = {}) {
  selection = [...new Set(picked)];
  body.dataset.selected = selection.join(",");
  view.setSelected(selection);
  laid.setSelected(selection);
  details.show(selection);
  if (selection.length && scroll) reveal(selection[0]);
  blockActions.enable(editor.active() && canDraw(), selection.length > 0);
}

// A picked block and its details in sight: the details lie below the view,
// or over its foot in a narrow window.
function reveal(block) {
  const d = $("details");
  if (d.hidden) return;
  let r = d.getBoundingClientRect();
  if (r.top > window.innerHeight - 80 || r.bottom < 0) d.scrollIntoView({ block: "nearest" });
  r = d.getBoundingClientRect();
  const [shown, box] = laid.shown() ? [laid, "laid-view"] : [view, "view"];
  shown.scrollToBlock(block, Math.max(0, $(box).getBoundingClientRect().bottom - r.top));
}

function markChanged() {
  view.setChanged([...new Set([...(editor.active() ? editor.changedRows() : []), ...pixelsChanged])]);
}

function canDraw() {
  const f = files.current();
  return Boolean(f.dt1 && f.palette);
}

// Draws the open tile set, or the edited set as it would be packed; gives
// {status, text}. `fresh` is a tile set just opened: its table starts the
// editor.
async function render({ fresh = false } = {}) {
  const f = files.current();
  if (!f.dt1) {
    clearViews("Open a DT1 file and its palette, or try the sample.");
    return { status: 0, text: "" };
  }
  const edited = editor.active() && editor.edits() > 0;
  const args = { flags: $("flags").checked };
  if (edited) args.edit = editor.edit();
  const reply = await ask("view", args);
  if (reply.status !== 0) {
    if (reply.noPalette) {
      clearViews("Open the act's palette (a .dat file) to draw this tile set.");
      return { status: 0, text: `${f.dt1.name} is open: open the act's palette (a .dat file) to draw this tile set\n` };
    }
    clearViews("This file could not be drawn: see the messages.");
    return { status: reply.status, text: reply.text };
  }
  await view.show(reply);
  pixelsChanged = reply.changed || [];
  if (fresh || !editor.active()) {
    if (reply.layout.table) editor.start(reply.layout.table, reply.layout.heading);
    else editor.stop();
  }
  const newlyMoved = (reply.moved || []).filter(([b]) => !moved.some(([m]) => m === b));
  moved = reply.moved || [];
  details.setMoved(moved);
  markChanged();
  select(selection.filter((b) => b < editor.blockCount()));
  updateButtons();
  const n = reply.layout.blocks.length;
  let text = `${f.dt1.name}: ${n} ${n === 1 ? "block" : "blocks"} drawn` +
             (edited ? ", as the edits would pack it" : "") + "\n";
  if (!editor.active() && n) text += `${f.dt1.name} cannot be edited here: tilerip cannot rip it\n`;
  for (const [b, kind] of newlyMoved) text += movedText(b, kind);
  // The laid view shown follows the set as the grid does.
  if (laid.shown()) {
    const drawn = await laid.draw(args.edit);
    return { status: drawn.status, text: text + drawn.text };
  }
  return { status: 0, text };
}

function clearViews(message) {
  view.clear(message);
  laid.clear(message);
}

function movedText(b, kind) {
  const keeps = editor.shown("pcx_file", editor.value(b, 1));
  return `block ${b}: its fields now make it a block of the ${editor.code(kind)} sheet; it keeps pcx_file ` +
         `${keeps}, as tilepak does: its pixels are still taken from the ${keeps} sheet\n`;
}

// A new tile set: nothing of the last one's edit or picks is kept.
function newTileSet() {
  editor.stop();
  moved = [];
  pixelsChanged = [];
  select([]);
}

// ---- drawing the edited set again ----------------------------------------------

// Edits show at once over the view; the view itself is drawn again from
// the edited set a moment after the last edit, in the worker, between the
// user's actions.
let refreshTimer = null;
let refreshWanted = false;
let refreshing = false;
let refreshCounted = false;

function scheduleRefresh() {
  refreshWanted = true;
  if (!refreshCounted) {
    refreshCounted = true;
    beginWork();
  }
  clearTimeout(refreshTimer);
  refreshTimer = setTimeout(runRefresh, 250);
}

async function runRefresh() {
  if (refreshing) return;
  refreshing = true;
  while (refreshWanted) {
    refreshWanted = false;
    const reply = await later(() => render());
    if (reply.status !== 0) showMessages(reply.text, reply.status);
    else if (/^block \d+: its fields/m.test(reply.text)) showMessages(reply.text.replace(/^.*drawn.*\n/, ""), 0);
  }
  refreshing = false;
  refreshCounted = false;
  endWork();
}

editor.onChange(({ blocks: touched, live, reset, order }) => {
  // A block action, undone or not, draws the set and picks its blocks itself.
  if (order) return;
  view.drawBits(touched);
  $("cell-info").textContent = hoverText(lastHover);
  if (live) return;
  markChanged();
  details.refresh();
  updateButtons();
  if (!reset) scheduleRefresh();
});

// ---- edits ------------------------------------------------------------------

// An edit, or a pick, is an action of its own: its message (an edit's),
// its status and, as its time, from the input to the frame that shows the
// change (the timer after the frame's callback runs once it is painted).
function edited(started, text = undefined, status = 0) {
  requestAnimationFrame(() => setTimeout(() => finish(started, { status, text })));
}

function bitName(b) {
  const found = BITS.find((x) => x.value === b);
  return found ? `${b} (${found.name})` : String(b);
}

let stroke = null;
let lastHover = null;

// A click on a picture, of the grid or the laid view: the block drawn
// there picked, and the palette entry of the pixel named (`at`, the pixel
// on what draws it, at x, y of its page).
function pick(block, { additive, at, x, y }) {
  const started = performance.now();
  palette.showPixel(at, x, y);
  if (block !== null && additive) {
    select(selection.includes(block) ? selection.filter((b) => b !== block) : [...selection, block]);
  } else if (block !== null) {
    select([block]);
    reveal(block);
  }
  edited(started);
}

view.setHooks({
  value: (block, column) => (editor.active() ? editor.value(block, editor.FIRST_FLAG + column) : 0),
  pick: (block, { page, additive, x, y }) => pick(block, { additive, at: view.pixelAt(page, x, y), x, y }),
  select(blocks, { additive }) {
    const started = performance.now();
    select(additive ? [...selection, ...blocks] : blocks);
    edited(started);
  },
  strokeStart(block, column, started) {
    if (!editor.active()) return;
    const c = editor.FIRST_FLAG + column;
    stroke = { started, on: sets(editor.value(block, c)), bit, blocks: [], cells: 0 };
    strokeCell(block, column);
  },
  strokeCell(block, column) {
    strokeCell(block, column);
  },
  strokeEnd() {
    const s = stroke;
    stroke = null;
    if (!s) return;
    if (editor.strokeEnd()) {
      edited(s.started, `bit ${bitName(s.bit)} ${s.on ? "set" : "cleared"} in ${s.cells} ` +
                        `${s.cells === 1 ? "cell" : "cells"} of ${blocksText(s.blocks)}\n`);
    }
  },
  hover(hit) {
    lastHover = hit;
    $("cell-info").textContent = hoverText(hit);
  },
  // Rows drawn as they come into sight are the page's own work.
  async rows(serial, page, top, count) {
    beginWork();
    try {
      const reply = await ask("rows", { serial, page, top, count });
      return reply.status === 0 && !reply.stale ? reply : null;
    } finally {
      endWork();
    }
  },
});

// The set after a block action, or after one is undone or redone: drawn,
// the blocks given picked.
async function blocksShown(reply, picked) {
  await view.show(reply);
  // Done once the frame that shows the new set is painted.
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
  pixelsChanged = [];
  moved = [];
  details.setMoved(moved);
  markChanged();
  select(picked, { scroll: picked.length > 0 });
  updateButtons();
}

blockActions.init({
  picked: () => selection.slice(),
  flags: () => $("flags").checked,
  shown: blocksShown,
  redraw: scheduleRefresh,
  render: async (picked) => {
    const drawn = await render();
    select(picked, { scroll: picked.length > 0 });
    return drawn;
  },
  pick: (picked, how) => select(picked, how),
});

// Whether a click or a stroke that starts on a cell of this value sets the
// bit: as the stroke choice says, else by that first cell.
function sets(first) {
  const how = $("stroke").value;
  return how === "set" ? true : how === "clear" ? false : !(first & bit);
}

function strokeCell(block, column) {
  if (!stroke) return;
  const c = editor.FIRST_FLAG + column;
  const v = editor.value(block, c);
  if (editor.strokeSet(block, c, stroke.on ? v | stroke.bit : v & ~stroke.bit)) {
    stroke.cells++;
    stroke.blocks.push(block);
  }
}

function hoverText(hit) {
  if (!hit || hit.block === undefined || !editor.active()) return "";
  if (hit.column === undefined) return `block ${hit.block}`;
  const name = editor.columnName(editor.FIRST_FLAG + hit.column);
  const v = editor.value(hit.block, editor.FIRST_FLAG + hit.column);
  const bits = BITS.filter((b) => v & b.value).map((b) => `${b.value} ${b.name}`);
  return `block ${hit.block} · cell ${name} (row ${name[0]}, column ${name[1]}) · ${v}` +
         (bits.length ? `: ${bits.join(", ")}` : "");
}

details.setHooks({
  edit(changes, what) {
    const started = performance.now();
    const blocks = changes.map(([b]) => b);
    if (!editor.apply(changes, what)) {
      edited(started, "nothing changed: the value is already so\n");
      return;
    }
    const text = what.bit !== undefined
      ? `bit ${bitName(what.bit)} ${what.on ? "set" : "cleared"} in cell ${what.field} of ${blocksText(blocks)}\n`
      : `${what.field} of ${blocksText(blocks)}: ${editor.shown(what.field, what.value)}\n`;
    edited(started, text);
  },
  refuse(text) {
    edited(performance.now(), text, 1);
  },
  chosenBit: () => bit,
  sets,
  revert(blocks) {
    const started = performance.now();
    if (editor.revert(blocks)) edited(started, `${blocksText(blocks)} as in the file opened\n`);
  },
  close() {
    select([]);
  },
});
details.init();

function undoRedo(forward) {
  // After a block action under way, in its turn.
  if (blockActions.busy()) {
    act(() => undoRedoNow(forward));
    return;
  }
  const started = performance.now();
  const reply = undoRedoNow(forward);
  if (reply.then) act(() => reply);
  else edited(started, reply.text);
}

// Undo or redo's reply, or the promise of one once a block action undone
// or redone is drawn.
function undoRedoNow(forward) {
  const entry = forward ? editor.redo() : editor.undo();
  if (!entry) return { status: 0, text: `nothing to ${forward ? "redo" : "undo"}\n` };
  const text = `${forward ? "redone" : "undone"}: ${describe(entry)}\n`;
  if (!entry.blocks) return { status: 0, text };
  return blockActions.redrawBlocks(entry, forward).then((drawn) => (drawn.status ? drawn : { status: 0, text }));
}

function describe(entry) {
  if (entry.blocks) return entry.what.text;
  if (entry.sheets) return "the sheets replaced";
  return `${entry.cells.length} ${entry.cells.length === 1 ? "value" : "values"} of ${blocksText(editor.blocksOf(entry))}`;
}

$("undo").addEventListener("click", () => undoRedo(false));
$("redo").addEventListener("click", () => undoRedo(true));

$("download-dt1").addEventListener("click", () => act(async () => {
  const reply = await ask("downloadDt1", { edit: editor.edit() });
  if (reply.status === 0) editor.markSaved();
  updateButtons();
  return reply;
}));
$("download-table").addEventListener("click", () => act(async () => {
  const reply = await ask("downloadTable", { rows: editor.rowsForPacking() });
  if (reply.status === 0) editor.markSaved();
  updateButtons();
  return reply;
}));

window.addEventListener("beforeunload", (event) => {
  if (!editor.unsaved()) return;
  event.preventDefault();
  event.returnValue = "";
});

// ---- questions --------------------------------------------------------------------

// The page's own question, answered by one of two buttons; true for yes.
function confirmPage(text, yes, no) {
  const dialog = $("confirm");
  $("confirm-text").textContent = text;
  $("confirm-yes").textContent = yes;
  $("confirm-no").textContent = no;
  return new Promise((resolve) => {
    const answer = (value) => {
      $("confirm-yes").onclick = $("confirm-no").onclick = dialog.oncancel = null;
      dialog.close();
      resolve(value);
    };
    $("confirm-yes").onclick = () => answer(true);
    $("confirm-no").onclick = () => answer(false);
    dialog.oncancel = () => answer(false);
    dialog.showModal();
    $("confirm-no").focus();
  });
}

function unsavedText() {
  const n = editor.edits();
  return `${files.current().dt1.name} has ${n} ${n === 1 ? "edit" : "edits"} not downloaded`;
}

// ---- files ----------------------------------------------------------------------

function samePalette(p, q) {
  if (!p || !q) return p === q;
  return p.name === q.name && p.bytes.length === q.bytes.length && p.bytes.every((b, i) => b === q.bytes[i]);
}

// Shows the worker's summary of the files; true when the palette changed.
function showFiles(summary) {
  const before = files.current().palette;
  files.show(summary);
  const changed = !samePalette(summary.palette, before);
  if (changed) palette.show(summary.palette);
  return changed;
}

// What an open brings, or the answer that lets a held one through: the
// files shown, the set drawn, and sheets of its name replacing its ripped
// ones.
async function opened(reply, { sample = false } = {}) {
  if (reply.remember && !sample) files.rememberPalette(reply.remember);
  const paletteChanged = showFiles(reply.files);
  let text = reply.text || "";
  let status = reply.status || 0;
  if (reply.dt1) newTileSet();
  if (reply.dt1 || (paletteChanged && files.current().dt1)) {
    const drawn = await render({ fresh: reply.dt1 });
    text += drawn.text;
    status = status || drawn.status;
  }
  const replaced = await replacePending();
  updateButtons();
  return { status: status || replaced.status, text: text + replaced.text };
}

// Sheets named as the open set's rip names them replace its ripped sheets,
// whatever the order they came in, once the set can be edited.
async function replacePending() {
  const { names } = await ask("pending");
  if (!names.length) return { status: 0, text: "" };
  const f = files.current();
  if (!editor.active()) {
    const what = f.palette ? `${f.dt1.name} cannot be edited here` : "open the act's palette (a .dat file) first";
    return { status: 0, text: `${names.join(", ")}: ${names.length === 1 ? "it replaces" : "they replace"} ` +
                              `the ripped sheet${names.length === 1 ? "" : "s"} of ${f.dt1.name} once the set is drawn: ${what}\n` };
  }
  const r = await ask("replace", { edit: editor.edit(), names });
  if (!r.unchanged) editor.replaceSheets(r.chosen, "sheets");
  return r;
}

// Opening is one action with the drawing it brings; it starts when the
// files are chosen, before they are read.
function openFiles(read, { sample = false } = {}) {
  return act(async () => {
    const list = await read;
    if (!list.length) return { status: 0 };
    const reply = await ask("open", { list, sample, editing: editor.unsaved() }, list.map((f) => f.bytes.buffer));
    if (reply.waiting) {
      setTimeout(() => askToOpen(reply.waiting));
      return { status: reply.status, text: `${reply.text}${reply.waiting} waits: ${unsavedText()}\n` };
    }
    return opened(reply, { sample });
  });
}

async function askToOpen(name) {
  const open = await confirmPage(`${unsavedText()}. Open ${name} all the same? Its edits will be lost.`,
                                 `Open ${name}`, "Keep editing");
  act(async () => opened(await ask("answer", { open })));
}

files.init({
  open: (read) => openFiles(read),
  sample: () => openFiles(sampleFiles(), { sample: true }),
  async remove(name) {
    const f = files.current();
    if (f.dt1 && f.dt1.name === name && editor.unsaved() &&
        !(await confirmPage(`${unsavedText()}. Remove it all the same?`, `Remove ${name}`, "Keep it"))) return;
    act(async () => {
      const reply = await ask("remove", { name });
      const paletteChanged = showFiles(reply.files);
      let text = `${name} removed\n`;
      if (f.dt1 && f.dt1.name === name) newTileSet();
      if (paletteChanged || f.dt1 && f.dt1.name === name) text += (await render()).text;
      updateButtons();
      return { status: 0, text };
    });
  },
  async clear() {
    if (editor.unsaved() &&
        !(await confirmPage(`${unsavedText()}. Clear the files all the same?`, "Clear", "Keep them"))) return;
    act(async () => {
      const reply = await ask("clear");
      showFiles(reply.files);
      newTileSet();
      await render();
      updateButtons();
      return { status: 0, text: "a new set: open its files\n" };
    });
  },
  pick: (name) => act(async () => {
    const reply = await ask("pick", { name });
    showFiles(reply.files);
    updateButtons();
    return { status: 0, text: `${name} is the table to pack\n` };
  }),
  forget: () => act(async () => {
    files.forgetPalette();
    const reply = await ask("forget");
    const paletteChanged = showFiles(reply.files);
    let text = "the palette is no longer kept in this browser\n";
    if (paletteChanged && files.current().dt1) text += (await render()).text;
    updateButtons();
    return { status: 0, text };
  }),
});

palette.init(download);

laid.setHooks({
  pick,
  hover(hit) {
    lastHover = hit;
    $("cell-info").textContent = hoverText(hit);
  },
  changed: updateButtons,
});
laid.init();

const ripOf = (png) => ask("rip", { png, edit: editor.active() ? editor.edit() : null });
$("rip-png").addEventListener("click", () => act(() => ripOf(true)));
$("rip-pcx").addEventListener("click", () => act(() => ripOf(false)));
$("pack").addEventListener("click", () => act(async (started) => {
  const reply = await ask("pack", { editing: editor.unsaved() });
  showFiles(reply.files);
  if (!reply.dt1) {
    updateButtons();
    return reply;
  }
  if (reply.download) download(reply.download, started);
  newTileSet();
  const drawn = await render({ fresh: true });
  const n = pixelsChanged.length;
  const text = reply.text + drawn.text +
    (n ? `${n} ${n === 1 ? "block differs" : "blocks differ"} from the tile set open before: ${blocksText(pixelsChanged)}\n` : "");
  return { status: drawn.status, text };
}));

// ---- the toolbar -------------------------------------------------------------------

$("flags").addEventListener("change", () => act(() => render()));

$("bit").addEventListener("change", () => chooseBit(Number($("bit").value)));

function chooseBit(b) {
  const started = performance.now();
  bit = b;
  $("bit").value = String(b);
  view.setBit(b);
  details.refresh();
  // The cells are where the flags are drawn.
  if (b && !$("flags").checked && canDraw()) {
    $("flags").checked = true;
    act(() => render());
  } else {
    edited(started);
  }
}

for (const button of document.querySelectorAll("[data-zoom]")) {
  button.addEventListener("click", () => {
    for (const b of document.querySelectorAll("[data-zoom]")) b.setAttribute("aria-pressed", String(b === button));
    view.setZoom(button.dataset.zoom);
    laid.setZoom(button.dataset.zoom);
  });
}
window.addEventListener("resize", () => {
  view.applyZoom();
  laid.applyZoom();
});

const BACKGROUND_KEY = "tilekit.background";
function setBackground(name) {
  for (const b of document.querySelectorAll("[data-background]")) {
    b.setAttribute("aria-pressed", String(b.dataset.background === name));
  }
  for (const id of ["view", "laid-view"]) {
    $(id).classList.remove("bg-dark", "bg-light", "bg-checker");
    $(id).classList.add(`bg-${name}`);
  }
  try {
    localStorage.setItem(BACKGROUND_KEY, name);
  } catch {
    // Kept for this visit only.
  }
}
for (const button of document.querySelectorAll("[data-background]")) {
  button.addEventListener("click", () => setBackground(button.dataset.background));
}
try {
  const kept = localStorage.getItem(BACKGROUND_KEY);
  if (["dark", "light", "checker"].includes(kept)) setBackground(kept);
} catch {
  // The default one.
}

function updateButtons() {
  const f = files.current();
  $("rip-png").disabled = $("rip-pcx").disabled = !f.dt1;
  $("pack").disabled = !(f.tables.length || f.sheets.length);
  // The laid picture shows no flags.
  $("flags").disabled = $("bit").disabled = $("stroke").disabled = !canDraw() || laid.shown();
  $("laid").disabled = !canDraw() && !laid.shown();
  const active = editor.active() && canDraw();
  $("download-dt1").disabled = $("download-table").disabled = !active;
  $("undo").disabled = !editor.canUndo();
  $("redo").disabled = !editor.canRedo();
  body.dataset.edits = String(editor.edits());
  const layout = view.current();
  body.dataset.blocks = String(editor.active() ? editor.blockCount() : layout ? layout.blocks.length : 0);
  blockActions.enable(active, selection.length > 0);
  const n = editor.edits();
  $("edit-count").textContent = !n ? "No edits." : `${n} ${n === 1 ? "edit" : "edits"}` +
    (editor.unsaved() ? ", not downloaded." : ", downloaded.");
}

// ---- the keyboard -----------------------------------------------------------------

function typing(target) {
  return target instanceof HTMLElement &&
    (target.isContentEditable || (target.tagName === "INPUT" && !["checkbox", "radio", "button"].includes(target.type)) ||
     target.tagName === "TEXTAREA" || target.tagName === "SELECT");
}

document.addEventListener("keydown", (e) => {
  if ($("confirm").open) return;
  const key = e.key.toLowerCase();
  if ((e.ctrlKey || e.metaKey) && !e.altKey && (key === "z" || key === "y")) {
    if (typing(e.target)) return;
    e.preventDefault();
    undoRedo(key === "y" || e.shiftKey);
    return;
  }
  if (e.ctrlKey || e.metaKey || e.altKey || typing(e.target)) return;
  if (/^[0-8]$/.test(e.key) && !$("bit").disabled) {
    e.preventDefault();
    chooseBit(e.key === "0" ? 0 : 1 << (Number(e.key) - 1));
    return;
  }
  const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[e.key];
  if (step && view.current() && !laid.shown() && e.target.type !== "radio") {
    e.preventDefault();
    const next = view.neighbour(selection.length ? selection[0] : -1, step[0], step[1]);
    if (next !== null) select([next], { scroll: true });
  } else if (e.key === "Escape" && selection.length) {
    select([]);
  } else if (e.key === "Delete" && selection.length) {
    e.preventDefault();
    blockActions.deletePicked();
  }
});

// ---- start ------------------------------------------------------------------------

// The Bit list names each bit by its value; keys 1 to 8 choose the first
// to the eighth.
for (const b of BITS) $("bit").add(new Option(`${b.value} ${b.name}`, String(b.value)));

// The hatchings of the eight bits, shared by every page's layer.
(() => {
  const defs = $("hatches");
  view.BIT_COLOURS.forEach((colour, i) => {
    defs.insertAdjacentHTML("beforeend",
      `<pattern id="hatch-${i}" width="4" height="4" patternUnits="userSpaceOnUse">` +
      `<rect width="4" height="4" fill="${colour}" fill-opacity="0.9"/>` +
      `<path d="M0 0h1v1h-1zM1 1h1v1h-1zM2 2h1v1h-1zM3 3h1v1h-1z" fill="#000" fill-opacity="0.6"/></pattern>`);
  });
})();

(async () => {
  const reply = await ask("init", { remembered: files.rememberedPalette(), ...initArgs() });
  if (reply.files) {
    showFiles(reply.files);
    updateButtons();
  }
  if (reply.status !== 0) showMessages(reply.text, reply.status);
  body.dataset.ready = "1";
})();
