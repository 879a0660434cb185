// The details of the selected blocks: the first one's table row, its
// fields editable, and its 5 x 5 flags as the table's columns name them.
// An edit here applies to every selected block.
import * as editor from "./editor.js";
import { BITS } from "./editor.js";

const $ = (id) => document.getElementById(id);

const EDITABLE = ["direction", "roof_y", "tile_sound", "animated", "orientation", "main_index",
                  "sub_index", "frame_rarity", "unknown"];

let selection = [];
let hooks = {
  edit: () => {},      // (changes [[block, column, value]], what) after a commit
  refuse: () => {},    // (message) for a value that does not fit
  chosenBit: () => 0,
  sets: () => true,    // (the first cell's value) whether a click sets the bit
  revert: () => {},    // (blocks)
  close: () => {},
};
// Blocks whose pcx_file is not the sheet their fields now give them:
// block -> the sheet code tilerip would give.
let moved = new Map();

export function setHooks(h) {
  hooks = { ...hooks, ...h };
}

export function setMoved(list) {
  moved = new Map(list.map(([block, kind]) => [block, kind]));
  refresh();
}

export function show(blocks) {
  selection = blocks.slice();
  build();
}

export function refresh() {
  if (!selection.length || $("details").hidden) return;
  build();
}

function flagTitle(v) {
  const names = BITS.filter((b) => v & b.value).map((b) => `${b.value} ${b.name}`);
  return names.length ? names.join(", ") : "no bit set";
}

function build() {
  // A commit redraws the panel: the field that had the focus keeps it.
  const focused = document.activeElement && $("details").contains(document.activeElement)
    ? document.activeElement.name : null;
  buildPanel();
  if (focused) {
    const again = $("details").querySelector(`input[name="${focused}"]`);
    if (again) again.focus();
  }
}

function buildPanel() {
  if (!selection.length || !editor.active()) {
    $("details").hidden = true;
    return;
  }
  const block = selection[0];
  const more = selection.length - 1;
  $("details-title").textContent = `Block ${block}` + (more ? ` and ${more} more selected` : "");
  const fields = $("row-fields");
  fields.replaceChildren();
  for (let c = 0; c < editor.FIRST_FLAG; c++) {
    const name = editor.columnName(c);
    const item = document.createElement("div");
    const dt = document.createElement("dt");
    const dd = document.createElement("dd");
    const label = document.createElement("label");
    label.textContent = name;
    dt.append(label);
    const v = editor.value(block, c);
    if (EDITABLE.includes(name)) {
      const input = document.createElement("input");
      input.name = name;
      input.id = `field-${name}`;
      label.htmlFor = input.id;
      input.autocomplete = "off";
      input.spellcheck = false;
      input.value = editor.shown(name, v);
      input.dataset.value = input.value;
      if (name === "unknown") {
        const prefix = document.createElement("span");
        prefix.className = "prefix";
        prefix.textContent = "0x";
        dd.append(prefix);
      }
      if (selection.some((b) => editor.value(b, c) !== v)) {
        input.classList.add("mixed");
        input.title = `differs among the ${selection.length} selected blocks; a value typed here goes to all`;
      }
      if (editor.value(block, c) !== editor.openedValue(block, c)) input.classList.add("edited");
      typed(input, c);
      dd.append(input);
      if (name === "orientation") {
        const meaning = document.createElement("span");
        meaning.className = "meaning";
        meaning.id = "orientation-meaning";
        meaning.textContent = editor.orientationMeaning(v);
        item.append(dt, dd, meaning);
        fields.append(item);
        continue;
      }
    } else {
      dd.textContent = editor.shown(name, v);
    }
    item.append(dt, dd);
    fields.append(item);
  }

  const note = $("kind-note");
  const kinds = selection.filter((b) => moved.has(b));
  note.hidden = !kinds.length;
  if (kinds.length) {
    const b = kinds[0];
    const now = editor.code(moved.get(b)), keeps = editor.shown("pcx_file", editor.value(b, 1));
    note.textContent = `By its direction, orientation and animated, tilerip would put block ${b} on the ` +
      `${now} sheet; it keeps pcx_file ${keeps}, as tilepak does: its pixels are still taken from the ` +
      `${keeps} sheet, cut as ${keeps.startsWith("f") ? "a floor" : "a wall"} is.` +
      (kinds.length > 1 ? ` So do ${kinds.length - 1} more of the selected blocks.` : "");
  }

  const grid = $("flag-grid").tBodies[0];
  grid.replaceChildren();
  for (let r = 0; r < 5; r++) {
    const tr = grid.insertRow();
    for (let c = 0; c < 5; c++) {
      const column = editor.FIRST_FLAG + r * 5 + c;
      const name = editor.columnName(column);
      const v = editor.value(block, column);
      const td = tr.insertCell();
      td.dataset.column = name;
      const input = document.createElement("input");
      input.name = `flag-${name}`;
      input.value = String(v);
      input.dataset.value = input.value;
      input.inputMode = "numeric";
      input.autocomplete = "off";
      input.setAttribute("aria-label", `flags of cell ${name}: ${flagTitle(v)}`);
      td.title = `${name}: ${v}, ${flagTitle(v)}`;
      if (v !== 0) td.classList.add("set");
      if (hooks.chosenBit() && v & hooks.chosenBit()) td.classList.add("has-bit");
      if (v !== editor.openedValue(block, column)) td.classList.add("edited");
      if (selection.some((b) => editor.value(b, column) !== v)) input.classList.add("mixed");
      // With a bit chosen, a click toggles it; without, the cell is typed in.
      td.addEventListener("pointerdown", (e) => {
        if (!hooks.chosenBit()) return;
        e.preventDefault();
      });
      td.addEventListener("click", (e) => {
        if (!hooks.chosenBit()) return;
        e.preventDefault();
        toggle(column);
      });
      typed(input, column);
      td.append(input);
    }
  }
  $("revert").disabled = !selection.some((b) => editor.rowDiffers(b));
  $("revert").textContent = selection.length > 1 ? `Revert the ${selection.length} selected blocks` : `Revert block ${block}`;
  $("details").hidden = false;
}

// A value typed in `input` is committed on Enter or when the focus
// leaves it; Escape takes it back.
function typed(input, column) {
  input.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      commit(input, column);
    } else if (e.key === "Escape") {
      input.value = input.dataset.value;
      input.blur();
    }
  });
  input.addEventListener("change", () => commit(input, column));
}

// A refused value is said at its field too: the messages may be out of
// sight, below the picture in a narrow window.
function refusedAt(input, text = "") {
  for (const marked of $("details").querySelectorAll("[aria-invalid]")) marked.removeAttribute("aria-invalid");
  const old = $("field-error");
  if (old) old.remove();
  if (!input) return;
  const note = document.createElement("p");
  note.id = "field-error";
  note.className = "field-error";
  note.setAttribute("role", "alert");
  note.textContent = text;
  input.setAttribute("aria-invalid", "true");
  input.setAttribute("aria-describedby", "field-error");
  const item = input.closest("dl > div");
  if (item) item.append(note);
  else input.closest("table").after(note);
  note.scrollIntoView({ block: "nearest" });
}

function commit(input, column) {
  // An emptied field is no value yet; the value shown is one to set only
  // where the selected blocks differ.
  if (!input.value.trim()) return;
  if (input.value === input.dataset.value && !input.classList.contains("mixed")) return;
  const name = editor.columnName(column);
  const parsed = editor.parseValue(name, input.value);
  if (parsed.error) {
    input.value = input.dataset.value;
    refusedAt(input, parsed.error);
    hooks.refuse(`${parsed.error}\n`);
    return;
  }
  refusedAt(null);
  input.dataset.value = input.value;
  hooks.edit(selection.map((b) => [b, column, parsed.value]), { field: name, value: parsed.value });
}

// Sets the chosen bit in the cell of every selected block, or clears it on
// all of them: as the stroke choice says, else by the first block's cell.
function toggle(column) {
  const b = hooks.chosenBit();
  const on = hooks.sets(editor.value(selection[0], column));
  hooks.edit(selection.map((block) => {
    const v = editor.value(block, column);
    return [block, column, on ? v | b : v & ~b];
  }), { field: editor.columnName(column), bit: b, on });
}

export function selected() {
  return selection.slice();
}

export function init() {
  $("revert").addEventListener("click", () => hooks.revert(selection.slice()));
  $("details-close").addEventListener("click", () => hooks.close());
}
