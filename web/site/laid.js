// The laid view: tileview -lay's picture of the set as it would be packed,
// on canvases. A Shuffle and the animated floors lay an area again from the
// pictures its strip shows, which lie where they lie for every seed and
// frame, instead of drawing the set anew; the module says which variant
// each diamond shows and draws the legend's line.
//
// Each floor area and each page's legend line is a canvas of its own over
// the page's: a browser copies a whole canvas to the screen once it
// changes, and a page may be 16384 rows. An area out of sight is laid
// again once it comes into sight, or once the page is idle.
import { act, beginWork, endWork } from "./actions.js";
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
let pages = [];       // {canvas, holder, svg, layers, legend: {canvas, ctx}}
// Of each area of the layout: {area, canvas, ctx, sprites (its strip's
// pictures), showing (its frame), wants (what it is to show, until drawn),
// inSight}.
let areas = [];
let places = new Map();  // a diamond's index in layout.blocks -> its origin
let watcher = null;   // which areas are in sight
let legendWidth = 0;  // the drawn legend's, to tell whether a page's width depends on it
let zoom = "1";
let selected = [];
let picked = null;    // the index in layout.blocks last clicked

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
  return editor.active() && editor.edits() > 0 ? editor.edit() : undefined;
}

function showSeed() {
  document.body.dataset.seed = String(seed);
  $("seed").value = String(seed);
}

function forget() {
  for (const r of areas) for (const s of r.sprites) if (s) s.close();
  if (watcher) watcher.disconnect();
  watcher = null;
  areas = [];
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

// A canvas of the part of `bitmap` at x, y, cleared from the page's canvas
// under it, or of the whole page.
function part(bitmap, under, x, y, w, h) {
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  canvas.dataset.x = String(x);
  canvas.dataset.y = String(y);
  const ctx = canvas.getContext("2d");
  ctx.drawImage(bitmap, x, y, w, h, 0, 0, w, h);
  if (under) {
    canvas.className = "part";
    under.getContext("2d").clearRect(x, y, w, h);
  }
  return { canvas, ctx };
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
  areas = layout.areas.map((area, i) => ({ area, sprites: cut[i], showing: 0, wants: null, inSight: true }));
  legendWidth = layout.legend.width;
  watcher = new IntersectionObserver(seen, { root: box, rootMargin: "128px" });
  pages = bitmaps.map((bitmap, page) => {
    const holder = document.createElement("div");
    holder.className = "page";
    const { canvas } = part(bitmap, null, 0, 0, bitmap.width, bitmap.height);
    canvas.dataset.page = String(page);
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-label", `The tile set laid out${bitmaps.length > 1 ? `, page ${page + 1}` : ""}`);
    const { y, height } = layout.legend;
    const legend = part(bitmap, canvas, 0, y, bitmap.width, Math.min(height, bitmap.height - y));
    holder.append(canvas, legend.canvas);
    areas.forEach((r, i) => {
      const a = r.area;
      if (a.page !== page) return;
      a.places.forEach(([x, y], d) => places.set(a.first + d, [x, y]));
      Object.assign(r, part(bitmap, canvas, a.x, a.y, a.w, a.h));
      r.canvas.dataset.area = String(i);
      holder.append(r.canvas);
      watcher.observe(r.canvas);
    });
    bitmap.close();
    const svg = element("svg", { class: "overlay", viewBox: `0 0 ${canvas.width} ${canvas.height}`, "aria-hidden": "true" });
    const layers = { selected: element("g", {}, svg), hover: element("g", {}, svg) };
    holder.append(svg);
    listen(holder, page);
    return { canvas, holder, svg, layers, legend };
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

// Area a to show its strip's picture ks[d] at its place d: the layout
// says so at once, the area is drawn so once it is in sight.
function want(r, ks) {
  const a = r.area;
  r.wants = ks;
  a.places.forEach(([x, y], d) => {
    const s = a.strip[ks[d]];
    Object.assign(layout.blocks[a.first + d], { block: s.block, x: x + s.dx, y: y + s.dy, w: s.w, h: s.h });
  });
  if (r.inSight) lay(r);
}

function lay(r) {
  const ks = r.wants;
  if (!ks) return;
  const a = r.area;
  r.wants = null;
  r.ctx.clearRect(0, 0, a.w, a.h);
  a.places.forEach(([x, y], d) => {
    const s = a.strip[ks[d]];
    const sprite = r.sprites[ks[d]];
    if (sprite) r.ctx.drawImage(sprite, x + s.dx - a.x, y + s.dy - a.y);
  });
}

// Every area as the layout says.
function layAll() {
  for (const r of areas) lay(r);
}

function seen(entries) {
  for (const e of entries) {
    const r = areas[Number(e.target.dataset.area)];
    if (!r || r.canvas !== e.target) continue;
    r.inSight = e.isIntersecting;
    if (r.inSight) lay(r);
  }
}

// A new seed for the shown picture: its floor areas laid again and its
// legend drawn for that seed. Where that cannot give tileview's picture (a
// diamond whose block is past its strip's end, a page whose width the
// legend decides), the set is drawn anew.
async function reseed(next) {
  const statics = layout ? areas.filter((r) => !r.area.animated) : [];
  const groups = statics.map(({ area: a }) => `${a.main} ${a.sub} ${a.weights.join(" ")}`).join("\n");
  const reply = layout ? await ask("shuffle", { size: SIZE, seed: next, groups }) : null;
  if (reply && reply.status !== 0) return reply;
  const was = seed;
  seed = next;
  const fits = reply && pages.length && reply.legend.y === layout.legend.y &&
    statics.every((r, g) => reply.variants[g].every((k) => k < r.area.strip.length)) &&
    pages.every(({ canvas }) => (canvas.width > legendWidth ? reply.legend.width <= canvas.width
                                                           : reply.legend.width === legendWidth));
  if (!fits) {
    const drawn = await draw();
    if (drawn.status !== 0) seed = was;
    showSeed();
    return drawn;
  }
  statics.forEach((r, g) => want(r, reply.variants[g]));
  const { width, height, rgba } = reply.legend;
  const band = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4), width, height);
  for (const { legend } of pages) {
    legend.ctx.clearRect(0, 0, legend.canvas.width, legend.canvas.height);
    legend.ctx.putImageData(band, 0, 0);
  }
  legendWidth = layout.legend.width = width;
  layout.seed = seed;
  showSeed();
  outlineSelected();
  await painted();
  // The areas out of sight, once the new picture shows.
  beginWork();
  setTimeout(() => {
    layAll();
    endWork();
  });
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
  for (const r of areas) {
    const a = r.area;
    if (!a.animated || !a.strip.length) continue;
    any = true;
    const k = frame % a.strip.length;
    if (r.showing === k) continue;
    r.showing = k;
    want(r, a.places.map(() => k));
  }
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

// Frames go on from the one shown, at the rate chosen; paused, every area
// shows it.
function play() {
  stopTicking();
  if (!playing) layAll();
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

// Brings a block into sight, the one drawn where it was last picked or its
// first, `hidden` pixels at the view's foot being covered.
export function scrollToBlock(block, hidden = 0) {
  if (!layout) return;
  let i = picked !== null && layout.blocks[picked] && layout.blocks[picked].block === block ? picked : -1;
  if (i < 0) i = layout.blocks.findIndex((b) => b.block === block);
  const b = layout.blocks[i];
  if (!b || !pages[b.page]) return;
  const c = pages[b.page].canvas;
  const box = $("laid-view");
  const r = c.getBoundingClientRect(), v = box.getBoundingClientRect();
  const s = r.width / c.width;
  const left = r.left - v.left + box.scrollLeft + b.x * s, top = r.top - v.top + box.scrollTop + b.y * s;
  const pad = 16, room = box.clientHeight - hidden;
  if (left < box.scrollLeft + pad || left + b.w * s > box.scrollLeft + box.clientWidth - pad) {
    box.scrollLeft = Math.max(0, left - Math.max(pad, (box.clientWidth - b.w * s) / 2));
  }
  if (top < box.scrollTop + pad || top + b.h * s > box.scrollTop + room - pad) {
    box.scrollTop = Math.max(0, top - Math.max(pad, (room - b.h * s) / 2));
  }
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
  const px = (v) => `${v * scale}px`;
  for (const p of pages) {
    for (const c of p.holder.querySelectorAll("canvas")) {
      Object.assign(c.style, { left: px(Number(c.dataset.x)), top: px(Number(c.dataset.y)),
                               width: px(c.width), height: px(c.height) });
    }
    Object.assign(p.svg.style, { width: px(p.canvas.width), height: px(p.canvas.height) });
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

// The canvas that holds a point of a page, and the point on it.
function pixelAt(page, x, y) {
  const { legend } = pages[page];
  const ly = y - layout.legend.y;
  if (ly >= 0 && ly < legend.canvas.height) return { image: legend.canvas, x, y: ly };
  const r = areas.find(({ area: a }) => a.page === page && x >= a.x && y >= a.y && x < a.x + a.w && y < a.y + a.h);
  return r ? { image: r.canvas, x: x - r.area.x, y: y - r.area.y } : { image: pages[page].canvas, x, y };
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
    picked = hit ? hit.index : null;
    hooks.pick(hit ? hit.block : null, { additive: p.additive, at: pixelAt(page, at.x, at.y), x: at.x, y: at.y });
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
