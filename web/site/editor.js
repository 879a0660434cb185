// The edit of the open tile set, in one place: its blocks in order (see
// order.js), their table's rows as the blocks' own files give them and as
// edited, the sheets that replaced the ripped ones, and the history of
// edits to undo and redo. Block numbers are positions in the edited set.
//
// A row is the table's 38 columns in order, pcx_file as its sheet code's
// index, 32-bit values as the file keeps them (unknown's bits in an int32).
// The rows come from the core's reader and go back through its printer:
// nothing here reads or writes the table's text.
import { identity, isIdentity } from "./order.js";

export const ROW_VALUES = 38;
export const FLAG_COLUMNS = 25;
export const FIRST_FLAG = 13;

// What each editable field stores, and so what a value may be.
export const FIELDS = {
  direction: { min: -(2 ** 31), max: 2 ** 31 - 1, holds: "a signed 32-bit value" },
  roof_y: { min: -32768, max: 32767, holds: "a signed 16-bit value" },
  tile_sound: { min: 0, max: 255, holds: "a byte" },
  animated: { min: 0, max: 255, holds: "a byte" },
  orientation: { min: -(2 ** 31), max: 2 ** 31 - 1, holds: "a signed 32-bit value" },
  main_index: { min: -(2 ** 31), max: 2 ** 31 - 1, holds: "a signed 32-bit value" },
  sub_index: { min: -(2 ** 31), max: 2 ** 31 - 1, holds: "a signed 32-bit value" },
  frame_rarity: { min: -(2 ** 31), max: 2 ** 31 - 1, holds: "a signed 32-bit value" },
  unknown: { min: 0, max: 2 ** 32 - 1, holds: "32 bits", hex: true },
};
const FLAG = { min: 0, max: 255, holds: "a byte" };

// The eight bits of a sub-tile's flags, by their values as the table's
// numbers add them up, named as public DT1 readers name them (tileview's
// legend names them so too).
export const BITS = [
  { value: 1, name: "blocks walking" },
  { value: 2, name: "blocks light and line of sight" },
  { value: 4, name: "blocks jumping" },
  { value: 8, name: "blocks the player but not hirelings" },
  { value: 16, name: "unknown", unknown: true },
  { value: 32, name: "blocks light only" },
  { value: 64, name: "unknown", unknown: true },
  { value: 128, name: "unknown", unknown: true },
];

// The meaning of an orientation, as public DT1 readers give it.
export function orientationMeaning(o) {
  const names = {
    0: "floor", 1: "left wall", 2: "right wall", 3: "north corner, first part",
    4: "north corner, second part", 5: "left end wall", 6: "right end wall", 7: "south corner",
    8: "left wall with a door", 9: "right wall with a door", 10: "special", 11: "special",
    12: "pillar", 13: "shadow", 14: "tree", 15: "roof", 16: "lower wall of 1 (left wall)",
    17: "lower wall of 2 (right wall)", 18: "lower wall of 3 and 4 (north corner)",
    19: "lower wall of 7 (south corner)",
  };
  return names[o] || "no meaning known";
}

let columns = [];       // the table's heading, without its "*"
let codes = [];         // sheet codes by index
let opened = null;      // Int32Array of the rows as the blocks' files give them
let rows = null;        // Int32Array of the rows as edited
let order = null;       // Int32Array of [source, block] pairs
let marks = null;       // Uint8Array: 1 for a block a block action added or moved
let fileBlocks = 0;     // the blocks of the tile set opened
let sheets = [null, null, null, null];  // replacement ids by kind, or null
let history = [];
let future = [];
let pending = null;     // a stroke's edit, applied but not yet in the history
let serial = 0;
let savedSerial = 0;
const listeners = [];

export function onChange(fn) {
  listeners.push(fn);
}

// `detail`: {blocks: the rows touched, or null for all; sheets: true when
// the sheets changed; order: true when the blocks did}.
function changed(detail) {
  for (const fn of listeners) fn(detail);
}

// Starts editing a tile set from its table as the core read it.
export function start(table, heading) {
  columns = heading.split("\t").map((n) => n.replace(/^\*/, ""));
  codes = table.codes;
  opened = new Int32Array(table.rows.length * ROW_VALUES);
  table.rows.forEach((row, i) => opened.set(row.map((v) => v | 0), i * ROW_VALUES));
  rows = opened.slice();
  fileBlocks = table.rows.length;
  order = identity(fileBlocks);
  marks = new Uint8Array(fileBlocks);
  sheets = [null, null, null, null];
  history = [];
  future = [];
  pending = null;
  serial = savedSerial = 0;
  changed({ blocks: null, reset: true });
}

export function stop() {
  opened = rows = order = marks = null;
  history = [];
  future = [];
  pending = null;
  serial = savedSerial = 0;
  changed({ blocks: null, reset: true });
}

export const active = () => rows !== null;
export const blockCount = () => (rows ? rows.length / ROW_VALUES : 0);
export const columnIndex = (name) => columns.indexOf(name);
export const columnName = (index) => columns[index];
export const code = (index) => codes[index];
export const value = (block, column) => rows[block * ROW_VALUES + column];
export const openedValue = (block, column) => opened[block * ROW_VALUES + column];
export const rowsForPacking = () => rows.slice();
export const chosenSheets = () => sheets.slice();
export const edits = () => history.length;
export const canUndo = () => history.length > 0;
export const canRedo = () => future.length > 0;
// Edits made since the last download, or undone past it.
export const unsaved = () => (history.length ? history[history.length - 1].serial : 0) !== savedSerial;
export function markSaved() {
  savedSerial = history.length ? history[history.length - 1].serial : 0;
}

export function rowDiffers(block) {
  const at = block * ROW_VALUES;
  for (let c = 0; c < ROW_VALUES; c++) if (rows[at + c] !== opened[at + c]) return true;
  return false;
}

export function changedRows() {
  const out = [];
  for (let b = 0; b < blockCount(); b++) if (rowDiffers(b) || marks[b]) out.push(b);
  return out;
}

// Whether a field or flag of any block differs from its file's.
export function fieldsEdited() {
  for (let i = 0; i < rows.length; i++) if (rows[i] !== opened[i]) return true;
  return false;
}

// The edited set as the worker takes it (see worker.js).
export function edit() {
  return { order: order.slice(), identity: isIdentity(order, fileBlocks), fields: fieldsEdited(),
           rows: rows.slice(), sheets: sheets.slice() };
}

// What a block action replaces, and what it gives: {order, rows, opened,
// marks, sheets}.
export function blockState() {
  return { order: order.slice(), rows: rows.slice(), opened: opened.slice(), marks: marks.slice(),
           sheets: sheets.slice() };
}

function install(state) {
  order = state.order.slice();
  rows = state.rows.slice();
  opened = state.opened.slice();
  marks = state.marks.slice();
  sheets = state.sheets.slice();
}

// A block action: one edit from the state now to `state`.
export function setBlocks(state, what) {
  push({ cells: [], blocks: { before: blockState(), after: state }, what });
  install(state);
  changed({ blocks: null, order: true, sheets: true });
}

// Sets cells; gives the changes made as [index, before, after].
function set(changes, into) {
  const touched = new Set();
  for (const [block, column, v] of changes) {
    const at = block * ROW_VALUES + column;
    if (rows[at] === (v | 0)) continue;
    into.push([at, rows[at], v | 0]);
    rows[at] = v | 0;
    touched.add(block);
  }
  return touched;
}

// The blocks an edit touches.
export function blocksOf(entry) {
  return [...new Set(entry.cells.map(([at]) => Math.floor(at / ROW_VALUES)))];
}

function push(entry) {
  entry.serial = ++serial;
  history.push(entry);
  future = [];
}

// One edit of [block, column, value] triples; false when nothing changed.
export function apply(changes, what) {
  const entry = { cells: [], what };
  const touched = set(changes, entry.cells);
  if (!entry.cells.length) return false;
  push(entry);
  changed({ blocks: [...touched] });
  return true;
}

// A stroke: cells set as the pointer goes, one edit at its end.
export function strokeSet(block, column, v) {
  if (!pending) pending = { cells: [], what: "stroke" };
  const touched = set([[block, column, v]], pending.cells);
  if (touched.size) changed({ blocks: [...touched], live: true });
  return touched.size > 0;
}

export function strokeEnd() {
  const entry = pending;
  pending = null;
  if (!entry || !entry.cells.length) return false;
  push(entry);
  changed({ blocks: blocksOf(entry) });
  return true;
}

export function replaceSheets(chosen, what) {
  push({ cells: [], sheets: { before: sheets.slice(), after: chosen.slice() }, what });
  sheets = chosen.slice();
  changed({ blocks: null, sheets: true });
}

// Every column of the blocks back to the opened file's values.
export function revert(blocks) {
  const changes = [];
  for (const b of blocks) {
    for (let c = 0; c < ROW_VALUES; c++) changes.push([b, c, opened[b * ROW_VALUES + c]]);
  }
  return apply(changes, `revert`);
}

function run(entry, forward) {
  for (const [at, before, after] of entry.cells) rows[at] = forward ? after : before;
  if (entry.sheets) sheets = (forward ? entry.sheets.after : entry.sheets.before).slice();
  if (entry.blocks) install(forward ? entry.blocks.after : entry.blocks.before);
  changed({ blocks: entry.blocks ? null : blocksOf(entry), sheets: Boolean(entry.sheets || entry.blocks),
            order: Boolean(entry.blocks) });
}

// Takes the last edit of `from` back (or forward) onto `to`.
function step(from, to, forward) {
  const entry = from.pop();
  if (!entry) return null;
  to.push(entry);
  run(entry, forward);
  return entry;
}

export const undo = () => step(history, future, false);
export const redo = () => step(future, history, true);

// A typed value checked against what its field stores: {value} or
// {error}. unknown is hexadecimal, with or without its 0x; the others
// decimal.
export function parseValue(name, text) {
  const field = FIELDS[name] || (/^\d\d$/.test(name) ? FLAG : null);
  const t = String(text).trim();
  const range = field.hex
    ? `0x${field.min.toString(16).toUpperCase()} to 0x${field.max.toString(16).toUpperCase()}`
    : `${field.min} to ${field.max}`;
  const ok = field.hex ? /^(0x)?[0-9a-f]{1,64}$/i.test(t) : /^[+-]?\d{1,64}$/.test(t);
  if (!ok) {
    return { error: `${name}: "${t}" is not a ${field.hex ? "hexadecimal" : "whole"} number; ` +
                    `${name} holds ${range} (${field.holds}): nothing was changed` };
  }
  const big = field.hex ? BigInt(t.toLowerCase().startsWith("0x") ? t : `0x${t}`) : BigInt(t);
  if (big < BigInt(field.min) || big > BigInt(field.max)) {
    return { error: `${name}: ${t} does not fit: it holds ${range} (${field.holds}): nothing was changed` };
  }
  return { value: Number(big) | 0 };
}

// A value as the page shows it.
export function shown(name, v) {
  if (name === "unknown") return (v >>> 0).toString(16).toUpperCase().padStart(8, "0");
  if (name === "pcx_file") return codes[v] || String(v);
  return String(v);
}
