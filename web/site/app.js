// The page: opening files, the actions' buttons, the view and its details.
// The work itself is the worker's; this thread only shows and asks.
const $ = (id) => document.getElementById(id);
const body = document.body;

// ---- the page as one file (build-web/tilekit.html) -------------------------
// Opened from disk, a page can fetch nothing and start no module worker:
// that file carries the worker's script, the module and the sample in
// globalThis.tilekitInline = { worker, wasm, sample: { name: base64 } }.
const inline = globalThis.tilekitInline;

function inlineBytes(base64) {
  return Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
}

function startWorker() {
  if (!inline) return new Worker(new URL("worker.js", import.meta.url), { type: "module" });
  return new Worker(URL.createObjectURL(new Blob([inline.worker], { type: "text/javascript" })));
}

const worker = startWorker();

// ---- talking to the worker -------------------------------------------

let nextId = 0;
const waiting = new Map();
worker.onmessage = (event) => {
  const { id, ...reply } = event.data;
  waiting.get(id)(reply);
  waiting.delete(id);
};
worker.onerror = (event) => {
  for (const resolve of waiting.values()) {
    resolve({ status: 1, text: `the page's worker stopped: ${event.message}\n` });
  }
  waiting.clear();
};
function ask(op, args = {}, transfer = []) {
  const id = nextId++;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    worker.postMessage({ id, op, ...args }, transfer);
  });
}

// ---- the palette kept between visits -----------------------------------

const PALETTE_KEY = "tilekit.palette";

function rememberedPalette() {
  try {
    const saved = JSON.parse(localStorage.getItem(PALETTE_KEY));
    if (!saved) return null;
    return { name: saved.name, bytes: Uint8Array.from(atob(saved.bytes), (c) => c.charCodeAt(0)) };
  } catch {
    return null;
  }
}

function rememberPalette(p) {
  try {
    let text = "";
    for (const b of p.bytes) text += String.fromCharCode(b);
    localStorage.setItem(PALETTE_KEY, JSON.stringify({ name: p.name, bytes: btoa(text) }));
  } catch {
    // A browser that keeps nothing: the palette lasts this visit.
  }
}

// ---- actions: busy, timed, their messages and downloads ---------------

let busyTimer = null;

function startAction() {
  body.dataset.busy = "1";
  busyTimer = setTimeout(() => { $("busy").hidden = false; }, 500);
  return performance.now();
}

function finishAction(started, reply) {
  clearTimeout(busyTimer);
  $("busy").hidden = true;
  if (reply.text !== undefined) showMessages(reply.text, reply.status);
  body.dataset.status = String(reply.status);
  body.dataset.ms = String(Math.round(performance.now() - started));
  body.dataset.busy = "0";
}

function showMessages(text, status) {
  $("messages").textContent = text;
  const badge = $("status-badge");
  badge.hidden = false;
  badge.textContent = status === 0 ? "done" : `status ${status}`;
  badge.className = `badge ${status === 0 ? "good" : "bad"}`;
}

function download(file) {
  const url = URL.createObjectURL(file.blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = file.name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// What went wrong in the page itself, as a message and status 1.
function pageFault(e) {
  return { status: 1, text: `the page could not finish this: ${e && e.message ? e.message : e}\n` };
}

async function act(op, args) {
  const started = startAction();
  let reply;
  try {
    reply = await ask(op, args);
    if (reply.download) download(reply.download);
  } catch (e) {
    reply = pageFault(e);
  }
  finishAction(started, reply);
}

// ---- files -------------------------------------------------------------

let current = { dt1: null, table: null, palette: null, sheets: [] };

function showFiles(files) {
  current = files;
  const show = (id, text) => {
    const el = $(id);
    el.textContent = text || "none";
    el.classList.toggle("none", !text);
  };
  show("dt1-name", files.dt1);
  show("table-name", files.table);
  show("palette-name", files.palette);
  show("sheet-names", files.sheets.join(", "));
  $("forget").hidden = !files.palette;
  $("rip-png").disabled = $("rip-pcx").disabled = !files.dt1;
  $("pack").disabled = !files.table;
  $("flags").disabled = !files.dt1;
}

// Opening is one action with the drawing of a tile set it brings; it
// starts when the files are chosen, before they are read.
async function openFiles(started, read, { remember = true } = {}) {
  try {
    const list = await read;
    if (!list.length) {
      finishAction(started, { status: 0 });
      return;
    }
    const reply = await ask("open", { list }, list.map((f) => f.bytes.buffer));
    if (reply.newPalette && remember) rememberPalette(reply.newPalette);
    if (reply.files) showFiles(reply.files);
    // A block picked in the last tile set is not the same block in this one.
    if (reply.newDt1) unpick();
    const drawn = reply.newDt1 ? await renderView() : {};
    const text = (reply.text || "") + (drawn.text || "");
    finishAction(started, { status: reply.status || drawn.status || 0, text: text || undefined });
  } catch (e) {
    finishAction(started, pageFault(e));
  }
}

async function readFiles(fileList) {
  return Promise.all([...fileList].map(async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));
}

$("open").addEventListener("change", (event) => {
  const started = startAction();
  const read = readFiles(event.target.files);
  read.then(() => { event.target.value = ""; });
  openFiles(started, read);
});

$("sample").addEventListener("click", () => {
  const started = startAction();
  const read = Promise.all(["sample.dt1", "palette.dat"].map(async (name) => {
    if (inline) return { name, bytes: inlineBytes(inline.sample[name]) };
    const response = await fetch(`sample/${name}`);
    return { name, bytes: new Uint8Array(await response.arrayBuffer()) };
  }));
  // The sample's palette is for the sample; the one kept stays as it is.
  openFiles(started, read, { remember: false });
});

$("forget").addEventListener("click", async () => {
  localStorage.removeItem(PALETTE_KEY);
  const reply = await ask("forget");
  showFiles(reply.files);
});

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
  openFiles(startAction(), readFiles(event.dataTransfer.files));
});

$("rip-png").addEventListener("click", () => act("rip", { png: true }));
$("rip-pcx").addEventListener("click", () => act("rip", { png: false }));
$("pack").addEventListener("click", () => act("pack"));

// ---- the view ------------------------------------------------------------

let zoom = "1";
let layout = null;
let selected = null;

// Draws the tile set as tileview does; gives the status and the text for
// the messages.
async function renderView() {
  const reply = await ask("view", { flags: $("flags").checked });
  const view = $("view");
  for (const img of view.querySelectorAll("img")) URL.revokeObjectURL(img.src);
  view.replaceChildren();
  layout = reply.status === 0 ? reply.layout : null;
  // For scripted browsers: where each block lies on the pages.
  window.tilekitLayout = layout;
  if (reply.status !== 0) {
    const empty = document.createElement("div");
    empty.className = "empty";
    empty.innerHTML = "<p>This file could not be drawn: see the messages.</p>";
    view.append(empty);
    return { status: reply.status, text: reply.text };
  }
  await Promise.all(reply.pages.map((blob, page) => new Promise((resolve) => {
    const holder = document.createElement("div");
    holder.className = "page";
    const img = new Image();
    img.alt = `The tile set${reply.pages.length > 1 ? `, page ${page + 1}` : ""}`;
    img.dataset.page = String(page);
    img.onload = img.onerror = resolve;
    img.src = URL.createObjectURL(blob);
    img.addEventListener("click", (event) => pick(event, img));
    holder.append(img);
    view.append(holder);
  })));
  applyZoom();
  if (selected !== null) mark(selected);
  const n = layout ? layout.blocks.length : 0;
  return { status: 0, text: `${current.dt1}: ${n} ${n === 1 ? "block" : "blocks"} drawn\n` };
}

$("flags").addEventListener("change", async () => {
  const started = startAction();
  let drawn;
  try {
    drawn = await renderView();
  } catch (e) {
    drawn = pageFault(e);
  }
  finishAction(started, drawn);
});

function applyZoom() {
  const imgs = [...$("view").querySelectorAll("img")];
  if (!imgs.length) return;
  let scale = Number(zoom);
  if (zoom === "fit") {
    const widest = Math.max(...imgs.map((i) => i.naturalWidth));
    const room = $("view").clientWidth - 32;
    scale = widest > 0 ? room / widest : 1;
  }
  for (const img of imgs) {
    img.style.width = `${img.naturalWidth * scale}px`;
    img.style.height = `${img.naturalHeight * scale}px`;
  }
  if (selected !== null) mark(selected);
}

for (const button of document.querySelectorAll("[data-zoom]")) {
  button.addEventListener("click", () => {
    zoom = button.dataset.zoom;
    for (const b of document.querySelectorAll("[data-zoom]")) b.setAttribute("aria-pressed", String(b === button));
    applyZoom();
  });
}
window.addEventListener("resize", () => { if (zoom === "fit") applyZoom(); });

function scaleOf(img) {
  return img.naturalWidth ? img.getBoundingClientRect().width / img.naturalWidth : 1;
}

function pick(event, img) {
  if (!layout) return;
  const rect = img.getBoundingClientRect();
  const scale = scaleOf(img);
  const x = (event.clientX - rect.left) / scale;
  const y = (event.clientY - rect.top) / scale;
  const page = Number(img.dataset.page);
  const hit = layout.blocks.find((b) => b.page === page && x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h);
  if (!hit) return;
  selected = hit.block;
  showDetails(hit);
  // The details take room from the view: the block stays in sight.
  mark(selected).scrollIntoView({ block: "nearest", inline: "nearest" });
}

// Outlines a block on its page; gives the outline, or null.
function mark(block) {
  for (const m of document.querySelectorAll(".mark")) m.remove();
  const b = layout && layout.blocks.find((c) => c.block === block);
  if (!b) return null;
  const img = $("view").querySelector(`img[data-page="${b.page}"]`);
  if (!img) return null;
  const s = scaleOf(img);
  const m = document.createElement("div");
  m.className = "mark";
  Object.assign(m.style, { left: `${b.x * s - 2}px`, top: `${b.y * s - 2}px`, width: `${b.w * s + 4}px`, height: `${b.h * s + 4}px` });
  img.parentElement.append(m);
  return m;
}

function showDetails(b) {
  const names = layout.heading.split("\t");
  const values = b.row.split("\t");
  $("details-title").textContent = `Block ${values[0]}`;
  const fields = $("row-fields");
  fields.replaceChildren();
  names.slice(0, 13).forEach((name, i) => {
    const item = document.createElement("div");
    const dt = document.createElement("dt");
    const dd = document.createElement("dd");
    dt.textContent = name.replace(/^\*/, "");
    dd.textContent = values[i];
    item.append(dt, dd);
    fields.append(item);
  });
  const grid = $("flag-grid").tBodies[0];
  grid.replaceChildren();
  for (let r = 0; r < 5; r++) {
    const tr = grid.insertRow();
    for (let c = 0; c < 5; c++) {
      const v = values[13 + r * 5 + c];
      const td = tr.insertCell();
      td.textContent = v;
      td.title = `${names[13 + r * 5 + c]}: ${v}`;
      if (v !== "0") td.classList.add("set");
    }
  }
  $("details").hidden = false;
}

function unpick() {
  $("details").hidden = true;
  selected = null;
  for (const m of document.querySelectorAll(".mark")) m.remove();
}

$("details-close").addEventListener("click", unpick);

// ---- start -----------------------------------------------------------------

(async () => {
  const wasm = inline ? inlineBytes(inline.wasm) : undefined;
  const reply = await ask("init", { remembered: rememberedPalette(), wasm });
  if (reply.files) showFiles(reply.files);
  if (reply.status !== 0) showMessages(reply.text, reply.status);
  body.dataset.ready = "1";
})();
