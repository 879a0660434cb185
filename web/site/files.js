// The Files card: what makes up the current set (the tile set, the
// palette, the tables and the sheets), each with a way to remove it, a
// choice where several tables could be meant, and how files get in: the
// picker, drops anywhere on the page, the sample. The palette last opened
// is kept in the browser until forgotten.
const $ = (id) => document.getElementById(id);

const PALETTE_KEY = "tilekit.palette";

export function rememberedPalette() {
  try {
    const saved = JSON.parse(localStorage.getItem(PALETTE_KEY));
    if (!saved) return null;
    return { name: saved.name, bytes: Uint8Array.from(atob(saved.bytes), (c) => c.charCodeAt(0)) };
  } catch {
    return null;
  }
}

export function rememberPalette(p) {
  try {
    let text = "";
    for (const b of p.bytes) text += String.fromCharCode(b);
    localStorage.setItem(PALETTE_KEY, JSON.stringify({ name: p.name, bytes: btoa(text) }));
  } catch {
    // A browser that keeps nothing: the palette lasts this visit.
  }
}

export function forgetPalette() {
  try {
    localStorage.removeItem(PALETTE_KEY);
  } catch {
    // Nothing was kept.
  }
}

let hooks = { open: () => {}, sample: () => {}, remove: () => {}, clear: () => {}, pick: () => {}, forget: () => {} };
let files = { dt1: null, palette: null, tables: [], sheets: [], pick: false };

export const current = () => files;

function removeButton(name) {
  const b = document.createElement("button");
  b.type = "button";
  b.className = "remove";
  b.dataset.name = name;
  b.textContent = "×";
  b.title = `remove ${name}`;
  b.setAttribute("aria-label", `remove ${name}`);
  b.addEventListener("click", () => hooks.remove(name));
  return b;
}

function setName(id, text) {
  const el = $(id);
  el.textContent = text || "none";
  el.classList.toggle("none", !text);
}

export function show(summary) {
  files = summary;
  setName("dt1-name", summary.dt1 && summary.dt1.name);
  $("dt1-actions").replaceChildren(...(summary.dt1 ? [removeButton(summary.dt1.name)] : []));
  $("dt1-name").title = summary.dt1 && summary.dt1.packed ? "packed here from the table and sheets opened" : "";

  const p = summary.palette;
  setName("palette-name", p && p.name);
  $("palette-note").textContent = !p ? "" : p.source === "sample" ? "the sample's"
    : p.source === "remembered" || summary.remembered ? "kept in this browser" : "";
  // Forgetting is for the palette the browser keeps; the sample's is never kept.
  $("forget").hidden = !(p && p.source !== "sample" && summary.remembered);
  $("palette-actions").replaceChildren(...(p ? [removeButton(p.name)] : []));

  const chosen = summary.tables.find((t) => t.chosen);
  setName("table-name", chosen && chosen.name);
  if (!chosen && summary.pick) $("table-name").textContent = "several could go with the sheets: pick one";
  else if (!chosen && summary.tables.length) $("table-name").textContent = "none goes with the files open";
  $("table-actions").replaceChildren(...(chosen ? [removeButton(chosen.name)] : []));
  $("table-list").replaceChildren(...summary.tables.filter((t) => !t.chosen).map((t) => {
    const li = document.createElement("li");
    if (t.fits) {
      const label = document.createElement("label");
      const radio = document.createElement("input");
      radio.type = "radio";
      radio.name = "table";
      radio.value = t.name;
      radio.addEventListener("change", () => hooks.pick(t.name));
      label.append(radio, ` ${t.name}`);
      li.append(label);
    } else {
      const span = document.createElement("span");
      span.textContent = t.name;
      span.className = "quiet";
      span.title = "no sheet or tile set opened goes with this table";
      li.append(span);
    }
    li.append(removeButton(t.name));
    return li;
  }));

  const n = summary.sheets.length;
  setName("sheet-count", n ? `${n} ${n === 1 ? "sheet" : "sheets"}` : "");
  const list = $("sheet-names");
  list.replaceChildren(...summary.sheets.map((name) => {
    const li = document.createElement("li");
    const span = document.createElement("span");
    span.textContent = name;
    span.title = name;
    li.append(span, removeButton(name));
    return li;
  }));
  $("clear").disabled = !(summary.dt1 || summary.tables.length || summary.sheets.length);
  $("files-card").classList.toggle("has-files", Boolean(summary.dt1 || summary.palette || summary.tables.length || n));
}

async function readFiles(fileList) {
  return Promise.all([...fileList].map(async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));
}

export function init(h) {
  hooks = { ...hooks, ...h };
  $("open-files").addEventListener("click", () => $("open").click());
  $("open").addEventListener("change", (event) => {
    const read = readFiles(event.target.files);
    read.then(() => { event.target.value = ""; }, () => { event.target.value = ""; });
    hooks.open(read);
  });
  $("sample").addEventListener("click", () => hooks.sample());
  $("forget").addEventListener("click", () => hooks.forget());
  $("clear").addEventListener("click", () => hooks.clear());

  // Drops anywhere on the page.
  let dragDepth = 0;
  window.addEventListener("dragenter", (event) => {
    if (![...event.dataTransfer.types].includes("Files")) return;
    dragDepth++;
    $("drop").hidden = false;
  });
  window.addEventListener("dragleave", () => {
    if (--dragDepth <= 0) {
      dragDepth = 0;
      $("drop").hidden = true;
    }
  });
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => {
    event.preventDefault();
    dragDepth = 0;
    $("drop").hidden = true;
    hooks.open(readFiles(event.dataTransfer.files));
  });
}
