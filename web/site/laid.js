// The laid view: tileview -lay's picture of the set as it would be packed,
// on canvases. A Shuffle and the animated floors lay an area again from the
// pictures its strip shows, which lie where they lie for every seed and
// frame, instead of drawing the set anew; the module says which variant
// each diamond shows and draws the legend's line.
import { act } from "./actions.js";
import { ask } from "./protocol.js";
import * as editor from "./editor.js";
import * as files from "./files.js";
import * as view from "./view.js";

const $ = (id) => document.getElementById(id);
const SVG = "http://www.w3.org/2000/svg";

const SIZE = 8;             // diamonds a side, as tileview -lay lays them
const FIRST_SEED = 1;       // tileview's own, so that the first picture is its
const LAST_SEED = 4294967295;
const MAX_RATE = 60;
// A floor's diamond is the 160 x 80 box from its origin.
const HALF_W = 80, HALF_H = 40;

let on = false;
let seed = FIRST_SEED;
let layout = null;
let pages = [];       // {canvas, ctx, holder, svg, layers}
let sprites = [];     // of each area, its strip's pictures
let places = new Map();  // a diamond's index in layout.blocks -> its origin
let legendWidth = 0;  // the drawn legend's, to tell whether a page's width depends on it
let zoom = "1";
let selected = [];

// Animated floors: frame f shows each animated area's picture f modulo its
// frames; f follows the clock from `since`, when it was `from`.
let playing = true;
let chosen = false;   // the modder said play or pause
let rate = 10;
let frame = 0;
let from = 0;
let since = 0;
let ticking = null;

let hooks = {
  pick: () => {},     // (block or null, {additive, image, x, y})
  hover: () => {},    // ({block} or null)
  changed: () => {},  // the view switched
};

export function setHooks(h) {
  hooks = { ...hooks, ...h };
}

export const shown = () => on;

function element(name, attributes = {}, parent = null) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (parent) parent.append(e);
  return e;
}

function editArgs() {
  return editor.active() && editor.edits() > 0
    ? { rows: editor.rowsForPacking(), sheets: editor.chosenSheets() } : undefined;
}

function showSeed() {
  document.body.dataset.seed = String(seed);
  $("seed").value = String(seed);
}

function forget() {
  for (const list of sprites) for (const s of list) if (s) s.close();
  sprites = [];
  pages = [];
  layout = null;
  places = new Map();
}

export function clear(message) {
  forget();
  const box = $("laid-view");
  const empty = document.createElement("div");
  empty.className = "empty";
  const p = document.createElement("p");
  p.textContent = message;
  empty.append(p);
  box.replaceChildren(empty);
  if (on) window.tilekitLayout = null;
  stopTicking();
}

// Draws the set, or the edited set as it would be packed, with the seed
// shown; gives {status, text}. The worker says when the picture shown is
// already that one.
export async function draw(edit = editArgs()) {
  const reply = await ask("laid", { edit, size: SIZE, seed, keep: pages.length > 0 });
  if (reply.unchanged) {
    window.tilekitLayout = layout;
    play();
    return { status: 0, text: "" };
  }
  if (reply.status !== 0) {
    clear(reply.noPalette ? "Open the act's palette (a .dat file) to draw this tile set."
                          : "This tile set could not be laid out: see the messages.");
    return { status: reply.status, text: reply.text };
  }
  await showPages(reply);
  return { status: 0, text: laidText() + (edit ? ", as the edits would pack it" : "") + "\n" };
}

function laidText() {
  return `${files.current().dt1.name} laid out: floors ${SIZE} x ${SIZE} with seed ${seed}`;
}

async function showPages(reply) {
  const box = $("laid-view");
  const scroll = [box.scrollLeft, box.scrollTop];
  const options = { premultiplyAlpha: "none", colorSpaceConversion: "none" };
  const bitmaps = await Promise.all(reply.pages.map((blob) => createImageBitmap(blob, options)));
  const next = reply.layout;
  const cut = await Promise.all(next.areas.map((a) => Promise.all(a.strip.map((s) =>
    (s.w > 0 && s.h > 0 ? createImageBitmap(bitmaps[a.page], s.x, s.y, s.w, s.h, options) : null)))));
  forget();
  layout = next;
  sprites = cut;
  legendWidth = layout.legend.width;
  for (const a of layout.areas) {
    a.showing = 0;
    a.places.forEach(([x, y], d) => places.set(a.first + d, [x, y]));
  }
  pages = bitmaps.map((bitmap, page) => {
    const holder = document.createElement("div");
    holder.className = "page";
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.dataset.page = String(page);
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-label", `The tile set laid out${bitmaps.length > 1 ? `, page ${page + 1}` : ""}`);
    const ctx = canvas.getContext("2d");
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(bitmap, 0, 0);
    bitmap.close();
    const svg = element("svg", { class: "overlay", viewBox: `0 0 ${canvas.width} ${canvas.height}`, "aria-hidden": "true" });
    const layers = { selected: element("g", {}, svg), hover: element("g", {}, svg) };
    holder.append(canvas, svg);
    listen(holder, page);
    return { canvas, ctx, holder, svg, layers };
  });
  box.replaceChildren(...pages.map((p) => p.holder));
  // For scripted browsers: every block drawn and where.
  window.tilekitLayout = layout;
  showSeed();
  applyZoom();
  drawFrame();
  outlineSelected();
  box.scrollLeft = scroll[0];
  box.scrollTop = scroll[1];
  play();
}

// ---- laying an area again -----------------------------------------------

// Area a showing its strip's picture k at each place k gives, or at every
// place; its blocks in the layout follow.
function lay(a, index, shownAt) {
  const ctx = pages[a.page].ctx;
  ctx.clearRect(a.x, a.y, a.w, a.h);
  a.places.forEach(([x, y], d) => {
    const k = shownAt(d);
    const s = a.strip[k];
    if (sprites[index][k]) ctx.drawImage(sprites[index][k], x + s.dx, y + s.dy);
    Object.assign(layout.blocks[a.first + d], { block: s.block, x: x + s.dx, y: y + s.dy, w: s.w, h: s.h });
  });
}

// A new seed for the shown picture: its floor areas laid again and its
// legend drawn for that seed. Where that cannot give tileview's picture (a
// diamond whose block is past its strip's end, a page whose width the
// legend decides), the set is drawn anew.
async function reseed(next) {
  const statics = layout ? layout.areas.map((a, i) => [a, i]).filter(([a]) => !a.animated) : [];
  const groups = statics.map(([a]) => `${a.main} ${a.sub} ${a.weights.join(" ")}`).join("\n");
  const reply = layout ? await ask("shuffle", { size: SIZE, seed: next, groups }) : null;
  if (reply && reply.status !== 0) return reply;
  const was = seed;
  seed = next;
  const fits = reply && pages.length && statics.every(([a], g) => reply.variants[g].every((k) => k < a.strip.length)) &&
    pages.every(({ canvas }) => (canvas.width > legendWidth ? reply.legend.width <= canvas.width
                                                           : reply.legend.width === legendWidth));
  if (!fits) {
    const drawn = await draw();
    if (drawn.status !== 0) seed = was;
    showSeed();
    return drawn;
  }
  statics.forEach(([a, i], g) => lay(a, i, (d) => reply.variants[g][d]));
  const { y, width, height, rgba } = reply.legend;
  const band = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4), width, height);
  for (const { canvas, ctx } of pages) {
    ctx.clearRect(0, y, canvas.width, height);
    ctx.putImageData(band, 0, y);
  }
  legendWidth = layout.legend.width = width;
  layout.seed = seed;
  showSeed();
  outlineSelected();
  await painted();
  return { status: 0, text: `${laidText()}\n` };
}

function painted() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
}

function randomSeed() {
  const value = new Uint32Array(1);
  do crypto.getRandomValues(value); while (value[0] === seed);
  return value[0];
}

// A seed as typed: a whole number from 0 to 4294967295, or null.
function parseSeed(text) {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  const v = Number(t);
  return v <= LAST_SEED ? v : null;
}

// ---- animated floors ----------------------------------------------------------

function drawFrame() {
  if (!layout) return;
  document.body.dataset.frame = String(frame);
  let any = false;
  layout.areas.forEach((a, i) => {
    if (!a.animated || !a.strip.length) return;
    any = true;
    const k = frame % a.strip.length;
    if (a.showing === k) return;
    a.showing = k;
    lay(a, i, () => k);
  });
  if (any && selected.length) outlineSelected();
}

function animated() {
  return Boolean(layout && layout.areas.some((a) => a.animated));
}

function tick(now) {
  ticking = null;
  if (!playing || !on || !animated()) return;
  // A frame's time may come before the moment play() read the clock.
  const f = from + Math.max(0, Math.floor(((now - since) * rate) / 1000));
  if (f !== frame) {
    frame = f;
    drawFrame();
  }
  ticking = requestAnimationFrame(tick);
}

function stopTicking() {
  if (ticking !== null) cancelAnimationFrame(ticking);
  ticking = null;
}

// Frames go on from the one shown, at the rate chosen.
function play() {
  stopTicking();
  from = frame;
  since = performance.now();
  showPlaying();
  if (playing && on && animated()) ticking = requestAnimationFrame(tick);
}

function showPlaying() {
  const button = $("play");
  button.textContent = playing ? "Pause" : "Play";
  button.setAttribute("aria-pressed", String(playing));
  button.disabled = !animated();
  $("rate").disabled = !animated();
}

function reducedMotion() {
  return window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

// ---- what is drawn over the pages -------------------------------------------

function diamondPath(x, y) {
  return `M${x + HALF_W} ${y}L${x + 2 * HALF_W} ${y + HALF_H}L${x + HALF_W} ${y + 2 * HALF_H}L${x} ${y + HALF_H}Z`;
}

function outlineSelected() {
  for (const p of pages) p.layers.selected.replaceChildren();
  if (!layout || !selected.length) return;
  const paths = pages.map(() => "");
  const want = new Set(selected);
  layout.blocks.forEach((b, i) => {
    if (!want.has(b.block) || !pages[b.page]) return;
    const origin = places.get(i);
    paths[b.page] += origin ? diamondPath(origin[0], origin[1])
                            : `M${b.x - 1.5} ${b.y - 1.5}h${b.w + 3}v${b.h + 3}h${-b.w - 3}Z`;
  });
  paths.forEach((d, page) => {
    if (d) element("path", { d, class: "selected-mark", "vector-effect": "non-scaling-stroke" }, pages[page].layers.selected);
  });
}

export function setSelected(blocks) {
  selected = blocks.slice();
  outlineSelected();
}

function drawHover(hit) {
  for (const p of pages) p.layers.hover.replaceChildren();
  if (!hit || hit.index === undefined) return;
  const b = layout.blocks[hit.index];
  const origin = places.get(hit.index);
  const d = origin ? diamondPath(origin[0], origin[1]) : `M${b.x} ${b.y}h${b.w}v${b.h}h${-b.w}Z`;
  element("path", { d, class: "hover-cell", "vector-effect": "non-scaling-stroke" }, pages[b.page].layers.hover);
}

// ---- zoom --------------------------------------------------------------------

export function setZoom(z) {
  zoom = z;
  applyZoom();
}

export function applyZoom() {
  if (!pages.length || !on) return;
  let scale = Number(zoom);
  if (zoom === "fit") {
    const widest = Math.max(...pages.map((p) => p.canvas.width));
    const room = $("laid-view").clientWidth - 32;
    scale = widest > 0 ? Math.min(room / widest, 4) : 1;
  }
  for (const p of pages) {
    const w = `${p.canvas.width * scale}px`, h = `${p.canvas.height * scale}px`;
    Object.assign(p.canvas.style, { width: w, height: h });
    Object.assign(p.svg.style, { width: w, height: h });
  }
}

// ---- pointer input -------------------------------------------------------------

function locate(page, clientX, clientY) {
  const c = pages[page].canvas;
  const r = c.getBoundingClientRect();
  const s = r.width / c.width;
  return { x: (clientX - r.left) / s, y: (clientY - r.top) / s };
}

// What is drawn at a point: the last drawn there, a floor of an area by
// its diamond, as neighbouring diamonds' boxes overlap.
function hitAt(page, x, y) {
  if (!layout) return null;
  for (let i = layout.blocks.length - 1; i >= 0; i--) {
    const b = layout.blocks[i];
    if (b.page !== page) continue;
    const origin = places.get(i);
    const hit = origin
      ? Math.abs(x - origin[0] - HALF_W) / HALF_W + Math.abs(y - origin[1] - HALF_H) / HALF_H <= 1
      : x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
    if (hit) return { index: i, block: b.block };
  }
  return null;
}

const MOVED = 4;  // screen pixels that make a press no click
let press = null;

function listen(holder, page) {
  holder.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    press = { page, x: e.clientX, y: e.clientY, additive: e.shiftKey || e.ctrlKey || e.metaKey };
  });
  holder.addEventListener("pointermove", (e) => {
    const at = locate(page, e.clientX, e.clientY);
    const hit = hitAt(page, at.x, at.y);
    drawHover(hit);
    hooks.hover(hit && { block: hit.block });
  });
  holder.addEventListener("pointerup", (e) => {
    const p = press;
    press = null;
    if (!p || p.page !== page || Math.hypot(e.clientX - p.x, e.clientY - p.y) >= MOVED) return;
    const at = locate(page, e.clientX, e.clientY);
    const hit = hitAt(page, at.x, at.y);
    hooks.pick(hit ? hit.block : null, { additive: p.additive, image: pages[page].canvas, x: at.x, y: at.y });
  });
  holder.addEventListener("pointerleave", () => {
    drawHover(null);
    hooks.hover(null);
  });
}

// ---- the controls --------------------------------------------------------------

function switchView(laid) {
  on = laid;
  $("view").hidden = on;
  $("laid-view").hidden = !on;
  $("laid-bar").hidden = !on;
  if (!on) {
    stopTicking();
    window.tilekitLayout = view.current();
  }
  hooks.changed();
}

export function init() {
  showSeed();
  $("rate").value = String(rate);
  showPlaying();
  $("laid").addEventListener("change", () => act(async () => {
    switchView($("laid").checked);
    if (!on) return { status: 0 };
    if (!chosen) playing = !reducedMotion();
    const drawn = await draw();
    applyZoom();
    await painted();
    return drawn;
  }));
  $("shuffle").addEventListener("click", () => act(() => reseed(randomSeed())));
  const seedField = $("seed");
  const typedSeed = () => {
    // An emptied field is no seed yet.
    if (!seedField.value.trim()) return null;
    const next = parseSeed(seedField.value);
    if (next === null) {
      const text = `seed: ${seedField.value.trim()} is not a whole number from 0 to ${LAST_SEED}: nothing was changed\n`;
      seedField.value = String(seed);
      return act(async () => ({ status: 1, text }));
    }
    if (next === seed) return null;
    return act(() => reseed(next));
  };
  seedField.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      typedSeed();
    } else if (e.key === "Escape") {
      seedField.value = String(seed);
    }
  });
  seedField.addEventListener("change", typedSeed);
  $("play").addEventListener("click", () => {
    playing = !playing;
    chosen = true;
    play();
  });
  $("rate").addEventListener("change", () => {
    const field = $("rate");
    if (!field.value.trim()) return;
    const v = Number(field.value);
    if (!Number.isInteger(v) || v < 1 || v > MAX_RATE) {
      const text = `frames a second: ${field.value} is not a whole number from 1 to ${MAX_RATE}: nothing was changed\n`;
      field.value = String(rate);
      act(async () => ({ status: 1, text }));
      return;
    }
    rate = v;
    play();
  });
}
