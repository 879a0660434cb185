// The view: tileview's pages of the open set as images, and over each an
// SVG layer in the image's own pixels with what the page adds for editing:
// the cells that have the chosen bit, the changed and the selected blocks,
// the cell under the pointer, a selection rectangle. Pointer input is
// taken on each page whatever lies over the image, and turned into picks,
// rectangles and strokes for the app to act on.
//
// A page is an <img> of tileview's PNG, or, for the edited set after a
// block action, canvases of rows the worker draws as they come into
// sight: a large page made whole, deflated and decoded takes a second, a
// screenful of rows a few milliseconds.
const $ = (id) => document.getElementById(id);
const SVG = "http://www.w3.org/2000/svg";

// tileview's colours of the eight flag bits.
export const BIT_COLOURS = ["#e61e1e", "#285af0", "#fad200", "#e63ce6", "#00d2dc", "#ff8200", "#28be3c", "#969696"];

let layout = null;
let pages = [];          // {surface, width, height, holder, svg, layers: {bit, changed, selected, hover, band}, rows}
const byBlock = new Map();
let zoom = "1";
let bit = 0;
let selected = [];
let changed = new Set();
let hooks = {
  value: () => 0,        // (block, column index 0..24) => the cell's flags
  pick: () => {},        // (block, {additive, page, x, y})
  select: () => {},      // (blocks, {additive})
  strokeStart: () => {}, // (block, column, time) at the first cell of a stroke
  strokeCell: () => {},  // (block, column) at each cell it reaches
  strokeEnd: () => {},
  hover: () => {},       // ({block, column} or {block} or null)
  rows: async () => null,  // (serial, page, top, count) => {pixels, width, rows} or null
};
// Rows a canvas of a drawn page holds.
export const CANVAS_ROWS = 256;
let serial = null;       // the worker's view whose rows the pages show

export function setHooks(h) {
  hooks = { ...hooks, ...h };
}

export const current = () => layout;
export const hasCells = () => Boolean(layout && layout.blocks.some((b) => b.cells));

function element(name, attributes = {}, parent = null) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (parent) parent.append(e);
  return e;
}

function polygonPath(points) {
  return `M${points.map(([x, y]) => `${x} ${y}`).join("L")}Z`;
}

// The box of a block's cells, for finding them quickly.
function cellBounds(cells) {
  let left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
  for (const c of cells) {
    for (const [x, y] of c.points) {
      left = Math.min(left, x);
      top = Math.min(top, y);
      right = Math.max(right, x);
      bottom = Math.max(bottom, y);
    }
  }
  return { left, top, right, bottom };
}

// The pixel's centre inside a convex polygon given clockwise on screen.
function inside(points, px, py) {
  const cx = px + 0.5, cy = py + 0.5;
  for (let i = 0; i < points.length; i++) {
    const [ax, ay] = points[i];
    const [bx, by] = points[(i + 1) % points.length];
    if ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax) <= 0) return false;
  }
  return true;
}

function forget(old) {
  for (const p of old) if (!p.rows) URL.revokeObjectURL(p.surface.src);
}

export function clear(message) {
  forget(pages);
  pages = [];
  serial = null;
  layout = null;
  byBlock.clear();
  window.tilekitLayout = null;
  const view = $("view");
  view.replaceChildren();
  const empty = document.createElement("div");
  empty.className = "empty";
  const p = document.createElement("p");
  p.textContent = message;
  empty.append(p);
  view.append(empty);
}

// Shows the worker's pages and layout; the view keeps its scroll. A reply
// of `bands` (the worker's serial of its view) has no pages: their rows in
// sight are drawn before this ends (those the reply brings, `rows`, at
// once), and others as they come into sight.
export async function show(reply) {
  const view = $("view");
  const scroll = [view.scrollLeft, view.scrollTop];
  const count = reply.bands ? reply.layout.pages.length : reply.pages.length;
  const alt = (page) => `The tile set${count > 1 ? `, page ${page + 1}` : ""}`;
  const holders = reply.bands ? reply.layout.pages.map(({ width, height }, page) => {
    const holder = document.createElement("div");
    holder.className = "page";
    const surface = document.createElement("div");
    surface.className = "rows";
    surface.dataset.page = String(page);
    surface.setAttribute("role", "img");
    surface.setAttribute("aria-label", alt(page));
    holder.append(surface);
    return { holder, surface, width, height };
  }) : await Promise.all(reply.pages.map((blob, page) => new Promise((resolve) => {
    const holder = document.createElement("div");
    holder.className = "page";
    const img = new Image();
    img.alt = alt(page);
    img.dataset.page = String(page);
    img.draggable = false;
    img.onload = img.onerror = () => resolve({ holder, surface: img, width: img.naturalWidth, height: img.naturalHeight });
    img.src = URL.createObjectURL(blob);
    holder.append(img);
  })));
  forget(pages);
  serial = reply.bands || null;
  layout = reply.layout;
  // For scripted browsers: where each block lies on the pages.
  window.tilekitLayout = layout;
  byBlock.clear();
  for (const b of layout.blocks) {
    byBlock.set(b.block, b);
    if (b.cells) b.bounds = cellBounds(b.cells);
  }
  pages = holders.map(({ holder, surface, ...size }, page) => {
    const { width, height } = layout.pages[page] || size;
    const svg = element("svg", { class: "overlay", viewBox: `0 0 ${width} ${height}`, "aria-hidden": "true" });
    const layers = {};
    for (const name of ["bit", "changed", "selected", "hover", "band"]) layers[name] = element("g", { class: name }, svg);
    holder.append(svg);
    listen(holder, page);
    return { surface, width, height, holder, svg, layers, paths: new Map(), rows: reply.bands ? new Map() : null };
  });
  for (const got of reply.rows || []) if (pages[got.page]) drawRows(pages[got.page], got);
  view.replaceChildren(...pages.map((p) => p.holder));
  applyZoom();
  drawBits(null);
  outline("changed", changed, "changed-mark");
  outline("selected", selected, "selected-mark");
  view.scrollLeft = scroll[0];
  view.scrollTop = scroll[1];
  await drawRowsInSight();
}

// ---- rows drawn as they come into sight ------------------------------------------

// The rows of each page in sight, [[page, top, bottom], ...] in its
// pixels; `more` canvases' rows more each way.
export function sight(more = 0) {
  const box = $("view").getBoundingClientRect();
  const seen = [];
  pages.forEach((p, page) => {
    const r = p.surface.getBoundingClientRect(), s = scaleOf(p);
    if (r.bottom < box.top || r.top > box.bottom || !s) return;
    const top = Math.max(0, (box.top - r.top) / s - more * CANVAS_ROWS);
    const bottom = Math.min(p.height, (box.bottom - r.top) / s + more * CANVAS_ROWS);
    if (bottom > top) seen.push([page, Math.floor(top), Math.ceil(bottom)]);
  });
  return seen;
}

// A canvas of rows, {top, width, rows, pixels}, on its page.
function drawRows(p, got) {
  const k = got.top / CANVAS_ROWS;
  const canvas = p.rows.get(k) || document.createElement("canvas");
  p.rows.set(k, canvas);
  canvas.width = got.width;
  canvas.height = got.rows;
  canvas.dataset.top = String(got.top);
  canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(got.pixels.buffer), got.width, got.rows), 0, 0);
  placeRows(p, canvas, scaleOf(p));
  p.surface.append(canvas);
}

// The canvases of the rows in sight, asked of the worker and drawn; then,
// not waited for, one more each way, so that a scroll finds them drawn.
export async function drawRowsInSight() {
  if (serial === null) return;
  const asked = serial;
  const wanted = (more) => {
    const list = [];
    for (const [page, top, bottom] of sight(more)) {
      const p = pages[page];
      for (let k = Math.floor(top / CANVAS_ROWS); k * CANVAS_ROWS < bottom; k++) if (!p.rows.has(k)) list.push([p, page, k]);
    }
    return list;
  };
  const draw = ([p, page, k]) => {
    const placeholder = document.createElement("canvas");
    p.rows.set(k, placeholder);
    const top = k * CANVAS_ROWS;
    return hooks.rows(asked, page, top, Math.min(CANVAS_ROWS, p.height - top)).then((got) => {
      if (serial !== asked || p.rows.get(k) !== placeholder) return;
      if (got) drawRows(p, { ...got, top });
      else p.rows.delete(k);
    });
  };
  await Promise.all(wanted(0).map(draw));
  if (serial === asked) wanted(1).map(draw);
}

function placeRows(p, canvas, scale) {
  Object.assign(canvas.style, { top: `${Number(canvas.dataset.top) * scale}px`,
                                width: `${canvas.width * scale}px`, height: `${canvas.height * scale}px` });
}

let sightFrame = null;
function rowsComeIntoSight() {
  if (serial === null || sightFrame !== null) return;
  sightFrame = requestAnimationFrame(() => {
    sightFrame = null;
    drawRowsInSight();
  });
}
$("view").addEventListener("scroll", rowsComeIntoSight, { passive: true });

// The canvas that holds a point of a drawn page, and the point in it.
function rowsAt(p, x, y) {
  for (const canvas of p.rows.values()) {
    const top = Number(canvas.dataset.top);
    if (canvas.isConnected && y >= top && y < top + canvas.height) return { image: canvas, x, y: y - top };
  }
  return null;
}

// ---- zoom and background ---------------------------------------------------

export function setZoom(z) {
  zoom = z;
  applyZoom();
}

export function applyZoom() {
  if (!pages.length) return;
  let scale = Number(zoom);
  if (zoom === "fit") {
    const widest = Math.max(...pages.map((p) => p.width));
    const room = $("view").clientWidth - 32;
    scale = widest > 0 ? Math.min(room / widest, 4) : 1;
  }
  for (const p of pages) {
    const w = `${p.width * scale}px`, h = `${p.height * scale}px`;
    Object.assign(p.surface.style, { width: w, height: h });
    Object.assign(p.svg.style, { width: w, height: h });
    if (p.rows) for (const canvas of p.rows.values()) if (canvas.isConnected) placeRows(p, canvas, scale);
  }
  rowsComeIntoSight();
}

function scaleOf(p) {
  return p.width ? p.surface.getBoundingClientRect().width / p.width : 1;
}

// ---- what is drawn over the pages -----------------------------------------

export function setBit(b) {
  bit = b;
  drawBits(null);
}

// The chosen bit's cells, of the blocks given or of all: a tint and a
// hatching in the bit's colour, so that a modder sees at once where the
// player cannot walk in the whole set.
export function drawBits(blocks) {
  if (!layout) return;
  const list = blocks ? blocks.map((b) => byBlock.get(b)).filter(Boolean) : layout.blocks;
  const index = Math.log2(bit);
  for (const b of list) {
    const page = pages[b.page];
    if (!page) continue;
    let d = "";
    if (bit && b.cells) {
      b.cells.forEach((cell, column) => {
        if (hooks.value(b.block, column) & bit) d += polygonPath(cell.points);
      });
    }
    let path = page.paths.get(b.block);
    if (!d) {
      if (path) path.remove();
      page.paths.delete(b.block);
      continue;
    }
    if (!path) {
      path = element("path", {}, page.layers.bit);
      page.paths.set(b.block, path);
    }
    path.setAttribute("d", d);
    path.setAttribute("fill", `url(#hatch-${index})`);
    path.setAttribute("class", "bit-cells");
  }
  if (!blocks) {
    // A bit no longer chosen leaves nothing behind.
    for (const page of pages) {
      for (const [block, path] of page.paths) {
        if (!bit || !byBlock.get(block) || !byBlock.get(block).cells) {
          path.remove();
          page.paths.delete(block);
        }
      }
    }
  }
}

// Outlines the blocks given in one layer of every page.
function outline(layer, blocks, cls) {
  for (const p of pages) p.layers[layer].replaceChildren();
  for (const block of blocks) {
    const b = byBlock.get(block);
    if (!b || !pages[b.page]) continue;
    element("rect", {
      x: b.x - 1.5, y: b.y - 1.5, width: b.w + 3, height: b.h + 3, class: cls,
      "vector-effect": "non-scaling-stroke",
    }, pages[b.page].layers[layer]);
  }
}

export function setChanged(blocks) {
  const now = new Set(blocks);
  if (now.size === changed.size && [...now].every((b) => changed.has(b))) return;
  changed = now;
  outline("changed", changed, "changed-mark");
}

export function setSelected(blocks) {
  selected = blocks.slice();
  outline("selected", selected, "selected-mark");
}

// Brings a block into sight, `hidden` pixels at the view's foot being
// covered (by the details, in a narrow window).
export function scrollToBlock(block, hidden = 0) {
  const b = byBlock.get(block);
  const page = b && pages[b.page];
  if (!page) return;
  const s = scaleOf(page);
  const view = $("view");
  const img = page.surface.getBoundingClientRect(), box = view.getBoundingClientRect();
  const left = img.left - box.left + view.scrollLeft + b.x * s;
  const top = img.top - box.top + view.scrollTop + b.y * s;
  const right = left + b.w * s, bottom = top + b.h * s;
  const pad = 16;
  if (left < view.scrollLeft + pad || right > view.scrollLeft + view.clientWidth - pad) {
    view.scrollLeft = Math.max(0, left - Math.max(pad, (view.clientWidth - b.w * s) / 2));
  }
  const room = view.clientHeight - hidden;
  if (top < view.scrollTop + pad || bottom > view.scrollTop + room - pad) {
    view.scrollTop = Math.max(0, top - Math.max(pad, (room - b.h * s) / 2));
  }
}

function drawHover(hit) {
  for (const p of pages) p.layers.hover.replaceChildren();
  if (!hit || hit.column === undefined) return;
  const b = byBlock.get(hit.block);
  element("path", { d: polygonPath(b.cells[hit.column].points), class: "hover-cell",
                    "vector-effect": "non-scaling-stroke" }, pages[b.page].layers.hover);
}

// ---- finding what lies under the pointer -------------------------------------

// The page under a point, and the point in that page's pixels; null off
// every page.
function locate(clientX, clientY) {
  for (let page = 0; page < pages.length; page++) {
    const r = pages[page].surface.getBoundingClientRect();
    if (clientX >= r.left && clientX < r.right && clientY >= r.top && clientY < r.bottom) {
      const s = scaleOf(pages[page]);
      return { page, x: (clientX - r.left) / s, y: (clientY - r.top) / s };
    }
  }
  return null;
}

function cellAt(page, x, y) {
  const px = Math.floor(x), py = Math.floor(y);
  for (const b of layout.blocks) {
    if (b.page !== page || !b.cells) continue;
    const o = b.bounds;
    if (x < o.left || x > o.right || y < o.top || y > o.bottom) continue;
    for (let c = 0; c < b.cells.length; c++) if (inside(b.cells[c].points, px, py)) return { block: b.block, column: c };
  }
  return null;
}

// The block whose box holds the point; the smallest where boxes overlap.
function blockAt(page, x, y) {
  let found = null;
  for (const b of layout.blocks) {
    if (b.page !== page || x < b.x || x >= b.x + b.w || y < b.y || y >= b.y + b.h) continue;
    if (!found || b.w * b.h < found.w * found.h) found = b;
  }
  return found && found.block;
}

export function hitAt(clientX, clientY) {
  if (!layout) return null;
  const at = locate(clientX, clientY);
  if (!at) return null;
  const cell = cellAt(at.page, at.x, at.y);
  if (cell) return { ...at, ...cell };
  const block = blockAt(at.page, at.x, at.y);
  return block === null ? { ...at } : { ...at, block };
}

// ---- pointer input -----------------------------------------------------------

let gesture = null;  // {kind: "stroke" | "press" | "band", ...}
const MOVED = 4;     // screen pixels that make a press a drag

function listen(holder, page) {
  holder.addEventListener("pointerdown", (e) => down(e, holder, page));
  holder.addEventListener("pointermove", (e) => move(e));
  holder.addEventListener("pointerup", (e) => up(e));
  holder.addEventListener("pointercancel", () => cancel());
  holder.addEventListener("pointerleave", () => { if (!gesture) { drawHover(null); hooks.hover(null); } });
  holder.addEventListener("dragstart", (e) => e.preventDefault());
}

function down(e, holder, page) {
  if (e.button !== 0 || !layout) return;
  const hit = hitAt(e.clientX, e.clientY);
  const additive = e.shiftKey || e.ctrlKey || e.metaKey;
  holder.setPointerCapture(e.pointerId);
  if (bit && !additive && hit && hit.column !== undefined) {
    gesture = { kind: "stroke", seen: new Set([`${hit.block}:${hit.column}`]) };
    // The press's own time, so that the edit is timed from the input.
    hooks.strokeStart(hit.block, hit.column, e.timeStamp);
    return;
  }
  gesture = { kind: "press", page, startX: e.clientX, startY: e.clientY, hit, additive, holder };
}

function move(e) {
  const hit = hitAt(e.clientX, e.clientY);
  drawHover(hit);
  hooks.hover(hit);
  if (!gesture) return;
  if (gesture.kind === "stroke") {
    if (hit && hit.column !== undefined) {
      const key = `${hit.block}:${hit.column}`;
      if (!gesture.seen.has(key)) {
        gesture.seen.add(key);
        hooks.strokeCell(hit.block, hit.column);
      }
    }
    return;
  }
  if (gesture.kind === "press" && !bit &&
      Math.hypot(e.clientX - gesture.startX, e.clientY - gesture.startY) >= MOVED) {
    gesture.kind = "band";
  }
  if (gesture.kind === "band") drawBand(e);
}

function bandBox(g, e) {
  const p = pages[g.page];
  const r = p.surface.getBoundingClientRect(), s = scaleOf(p);
  const x0 = (g.startX - r.left) / s, y0 = (g.startY - r.top) / s;
  const x1 = (e.clientX - r.left) / s, y1 = (e.clientY - r.top) / s;
  return { left: Math.min(x0, x1), top: Math.min(y0, y1), right: Math.max(x0, x1), bottom: Math.max(y0, y1) };
}

function drawBand(e) {
  const layer = pages[gesture.page].layers.band;
  layer.replaceChildren();
  const b = bandBox(gesture, e);
  element("rect", { x: b.left, y: b.top, width: b.right - b.left, height: b.bottom - b.top,
                    class: "band", "vector-effect": "non-scaling-stroke" }, layer);
}

function up(e) {
  const g = gesture;
  gesture = null;
  if (!g) return;
  if (g.kind === "stroke") {
    hooks.strokeEnd();
  } else if (g.kind === "band") {
    const b = bandBox(g, e);
    pages[g.page].layers.band.replaceChildren();
    const blocks = layout.blocks.filter((c) => c.page === g.page && c.x < b.right && c.x + c.w > b.left &&
                                              c.y < b.bottom && c.y + c.h > b.top).map((c) => c.block);
    hooks.select(blocks, { additive: g.additive });
  } else if (g.hit && g.hit.block !== undefined) {
    hooks.pick(g.hit.block, { additive: g.additive, page: g.hit.page, x: g.hit.x, y: g.hit.y });
  } else if (g.hit) {
    hooks.pick(null, { additive: g.additive, page: g.hit.page, x: g.hit.x, y: g.hit.y });
  }
}

function cancel() {
  if (gesture && gesture.kind === "stroke") hooks.strokeEnd();
  if (gesture && gesture.kind === "band") pages[gesture.page].layers.band.replaceChildren();
  gesture = null;
}

// ---- the keyboard: the nearest block in a direction --------------------------

export function neighbour(block, dx, dy) {
  if (!layout || !layout.blocks.length) return null;
  const from = byBlock.get(block);
  if (!from) return layout.blocks[0].block;
  const cx = (b) => b.x + b.w / 2, cy = (b) => b.y + b.h / 2;
  let best = null, bestScore = Infinity;
  for (const b of layout.blocks) {
    if (b === from) continue;
    // Pages lie one under another.
    const pageShift = (b.page - from.page) * 1e6;
    const ax = cx(b) - cx(from), ay = cy(b) + pageShift - cy(from);
    const along = dx ? ax * dx : ay * dy, across = dx ? Math.abs(ay) : Math.abs(ax);
    if (along <= 0) continue;
    const score = along + 2 * across;
    if (score < bestScore) {
      bestScore = score;
      best = b.block;
    }
  }
  return best;
}

// What shows a point of a page, {image, x, y} in the image's own pixels,
// or null where nothing is drawn yet.
export function pixelAt(page, x, y) {
  const p = pages[page];
  if (!p) return null;
  return p.rows ? rowsAt(p, Math.floor(x), Math.floor(y)) : { image: p.surface, x, y };
}
