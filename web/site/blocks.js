// Block actions: Delete, Duplicate, Move earlier and later, Add blocks
// from a file, Download picked blocks and Find. Each action that changes
// the set is one edit in the editor's history, with the field and flag
// edits: the rows follow their blocks, and block numbers are positions in
// the edited set. The new set is drawn from its blocks as tilepick picks
// them, a screenful at a time (see view.js); with field edits it is drawn
// again as tilepak would pack it a moment later, as after any edit.
import { act } from "./actions.js";
import { ask } from "./protocol.js";
import * as editor from "./editor.js";
import { ROW_VALUES } from "./editor.js";
import { appended, deleted, duplicated, identity, moved, reordered, sizeOf } from "./order.js";
import { sight } from "./view.js";

const $ = (id) => document.getElementById(id);

let hooks = {
  picked: () => [],              // the blocks picked, in the order picked
  flags: () => false,            // whether the flags are drawn
  shown: async () => {},         // (show's reply, blocks to pick) once the set changed
  redraw: () => {},              // draws the edited set as it would be packed, later
  render: async () => {},        // (blocks to pick) the same now
  pick: () => {},                // (blocks, {scroll}) picks them
};

export function blocksText(blocks) {
  const list = [...new Set(blocks)].sort((a, b) => a - b);
  return list.length === 1 ? `block ${list[0]}` : `blocks ${list.join(", ")}`;
}

const count = (n) => `${n} ${n === 1 ? "block" : "blocks"}`;

// The replaced sheets packed into the blocks, whose places on the sheets a
// block action changes; the state with the blocks of that pack, in place.
async function sheetsIntoBlocks(state) {
  if (!state.sheets.some(Boolean)) return { state };
  const baked = await ask("bake", { edit: editor.edit(), opened: state.opened });
  if (baked.status) return { fault: baked };
  const marks = state.marks.slice();
  for (const b of baked.changed) marks[b] = 1;
  return { state: { ...state, order: identity(sizeOf(state.order), baked.source), marks,
                    sheets: [null, null, null, null] } };
}

// The blocks of `order` drawn as the page shows them; `rows` the edited
// rows, if any, `fresh` the positions whose rows are the blocks' own.
function show(order, rows, fresh = []) {
  return ask("show", { order, rows, fresh, flags: hooks.flags(), sight: sight() });
}

// The rows and marks of a new order's blocks: each of `from`'s from the
// state's, and the blocks added (`fresh`) with none yet.
function carried(state, result) {
  const n = result.from.length;
  const rows = new Int32Array(n * ROW_VALUES);
  const marks = new Uint8Array(n);
  const fresh = [];
  result.from.forEach((f, j) => {
    if (f < 0) {
      fresh.push(j);
      return;
    }
    rows.set(state.rows.subarray(f * ROW_VALUES, (f + 1) * ROW_VALUES), j * ROW_VALUES);
    marks[j] = state.marks[f];
  });
  for (const j of result.moved) marks[j] = 1;
  return { rows, marks, fresh };
}

let pending = 0;
// Whether a block action is under way: undo and redo wait for it.
export const busy = () => pending > 0;

// One block action: `result` (see order.js) made the edited set's, drawn,
// and one edit; `added` the [source, block] pairs of blocks added.
async function perform(result, text, added = []) {
  if (result.refused) return { status: 1, text: `${result.refused}\n` };
  pending++;
  try {
    return await performNow(result, text, added);
  } finally {
    pending--;
  }
}

async function performNow(result, text, added) {
  const before = hooks.picked();
  const baked = await sheetsIntoBlocks(editor.blockState());
  if (baked.fault) return baked.fault;
  const order = reordered(baked.state.order, result.from, added);
  const { rows, fresh } = carried(baked.state, result);
  const fields = editor.fieldsEdited();
  const reply = await show(order, fields ? rows : null, fresh);
  if (reply.status) return { status: reply.status, text: `${reply.text}nothing was changed\n` };
  if (!reply.layout.table) {
    return { status: 1, text: "tilerip could not rip the set these blocks would make: nothing was changed\n" };
  }
  // Fields typed meanwhile go with their blocks too.
  const now = carried({ ...baked.state, rows: editor.blockState().rows }, result);
  const n = result.from.length;
  const opened = new Int32Array(n * ROW_VALUES);
  reply.layout.table.rows.forEach((row, j) => opened.set(row.map((v) => v | 0), j * ROW_VALUES));
  // Where a block lies on its sheet is its new place's; its fields its own.
  for (let j = 0; j < n; j++) {
    const at = j * ROW_VALUES;
    if (fresh.includes(j)) now.rows.set(opened.subarray(at, at + ROW_VALUES), at);
    else now.rows.set(opened.subarray(at, at + 4), at);
  }
  editor.setBlocks({ order, rows: now.rows, opened, marks: now.marks, sheets: baked.state.sheets },
                   { text, picked: { before, after: result.picked } });
  await hooks.shown(reply, result.picked);
  if (fields || editor.fieldsEdited()) hooks.redraw();
  return { status: 0, text: `${text}\n` };
}

function deleteBlocks() {
  const picked = hooks.picked();
  const n = editor.blockCount() - new Set(picked).size;
  return perform(deleted(editor.blockCount(), picked), `${blocksText(picked)} deleted: the set holds ${count(n)}`);
}

function duplicateBlocks() {
  const picked = hooks.picked();
  const result = duplicated(editor.blockCount(), picked);
  return perform(result, result.refused ? "" : `${blocksText(picked)} duplicated as ${blocksText(result.picked)}`);
}

function moveBlocks(step) {
  const picked = hooks.picked();
  const result = moved(editor.blockCount(), picked, step);
  return perform(result, result.refused ? "" :
    `${blocksText(picked)} moved ${step < 0 ? "earlier" : "later"}: now ${blocksText(result.picked)}`);
}

async function addBlocks(read) {
  const list = await read;
  if (!list.length) return { status: 0 };
  const reply = await ask("addBlocks", { list }, list.map((f) => f.bytes.buffer));
  const done = await appendBlocks(reply.added || []);
  return { status: reply.status || done.status, text: reply.text + done.text };
}

// Every block of files the worker keeps as sources (its addBlocks reply's
// `added`, [{source, name, count}]) appended to the set as one edit, and
// picked.
export async function appendBlocks(added) {
  if (!added.length) return { status: 0, text: "" };
  const pairs = [];
  const said = [];
  let at = editor.blockCount();
  for (const a of added) {
    for (let b = 0; b < a.count; b++) pairs.push([a.source, b]);
    said.push(`${a.name}: ${count(a.count)} added as ` +
              (a.count === 1 ? `block ${at}` : `blocks ${at} to ${at + a.count - 1}`));
    at += a.count;
  }
  return perform(appended(editor.blockCount(), pairs.length), said.join("; "), pairs);
}

// The blocks whose fields a text names ("main 3 sub 0"), picked, the view
// at the first.
async function find(text) {
  if (!text.trim()) return { status: 0 };
  const reply = await ask("find", { rows: editor.rowsForPacking(), text });
  if (reply.error) return { status: 1, text: `${reply.error}\n` };
  if (reply.status) return reply;
  hooks.pick(reply.blocks, { scroll: true });
  if (!reply.blocks.length) return { status: 0, text: `no block has ${text.trim()}\n` };
  return { status: 0, text: `${text.trim()}: ${blocksText(reply.blocks)} picked\n` };
}

// The edited set drawn again after its blocks changed by undo or redo,
// the blocks picked then picked again.
export async function redrawBlocks(entry, forward) {
  const picked = forward ? entry.what.picked.after : entry.what.picked.before;
  // Sheets replaced are drawn only as packed.
  if (editor.chosenSheets().some(Boolean)) return hooks.render(picked);
  const fields = editor.fieldsEdited();
  const reply = await show(editor.edit().order, fields ? editor.rowsForPacking() : null);
  if (reply.status) return reply;
  await hooks.shown(reply, picked);
  if (fields) hooks.redraw();
  return { status: 0 };
}

// Whether the buttons that act on picked blocks, and those that need the
// set's blocks at all, can act now.
export function enable(editable, picked) {
  for (const id of ["delete-blocks", "duplicate-blocks", "move-earlier", "move-later", "download-part"]) {
    $(id).disabled = !(editable && picked);
  }
  $("add-blocks-open").disabled = $("find").disabled = !editable;
}

export function deletePicked() {
  if (!$("delete-blocks").disabled) act(deleteBlocks);
}

async function readFiles(fileList) {
  return Promise.all([...fileList].map(async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));
}

export function init(h) {
  hooks = { ...hooks, ...h };
  $("delete-blocks").addEventListener("click", () => act(deleteBlocks));
  $("duplicate-blocks").addEventListener("click", () => act(duplicateBlocks));
  $("move-earlier").addEventListener("click", () => act(() => moveBlocks(-1)));
  $("move-later").addEventListener("click", () => act(() => moveBlocks(1)));
  $("download-part").addEventListener("click", () => act(() =>
    ask("downloadPart", { edit: editor.edit(), picked: hooks.picked() })));
  $("add-blocks-open").addEventListener("click", () => $("add-blocks").click());
  $("add-blocks").addEventListener("change", (event) => {
    const read = readFiles(event.target.files);
    read.then(() => { event.target.value = ""; }, () => { event.target.value = ""; });
    act(() => addBlocks(read));
  });
  $("find").addEventListener("keydown", (e) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    act(() => find($("find").value));
  });
}
