// The palette: its 256 entries as swatches, the entry of a pixel of the
// view, and the palette as swatches for paint programs. The game's file
// keeps each entry as blue, green, red; paint programs want red, green,
// blue, in index order, entry 0 (transparent in the game) as stored.
import { stemOf } from "./names.js";

const $ = (id) => document.getElementById(id);

let name = null;
let colours = null;  // [[r, g, b], ...] of the open palette
let current = 0;

export function coloursOf(bytes) {
  const out = [];
  for (let i = 0; i < 256; i++) out.push([bytes[3 * i + 2], bytes[3 * i + 1], bytes[3 * i]]);
  return out;
}

const hex = (c) => `#${c.map((v) => v.toString(16).padStart(2, "0")).join("")}`;
const describe = (i) => `entry ${i}: (${colours[i].join(", ")})${i === 0 ? ", transparent in the game" : ""}`;

export function show(palette) {
  name = palette ? palette.name : null;
  colours = palette ? coloursOf(palette.bytes) : null;
  const grid = $("swatches");
  grid.replaceChildren();
  $("palette-card").hidden = !colours;
  if (!colours) return;
  for (let i = 0; i < 256; i++) {
    const s = document.createElement("span");
    s.className = i === 0 ? "swatch transparent" : "swatch";
    s.dataset.entry = String(i);
    if (i) s.style.background = hex(colours[i]);
    s.title = describe(i);
    grid.append(s);
  }
  $("palette-title").textContent = name;
  point(Math.min(current, 255), false);
}

// Shows an entry's index and colour; `mark` outlines its swatch too.
function point(i, mark = true) {
  current = i;
  for (const s of $("swatches").querySelectorAll(".current")) s.classList.remove("current");
  if (mark) $("swatches").children[i].classList.add("current");
  $("swatch-info").textContent = describe(i);
}

// The entries a pixel of the view shows: a colour may be several entries'
// (or none, under a flag's tint). `at` is what shows the point, {image, x,
// y} in its own pixels (see view.pixelAt); x and y are the page's.
export function showPixel(at, x, y) {
  if (!colours || !at) return;
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  ctx.drawImage(at.image, Math.floor(at.x), Math.floor(at.y), 1, 1, 0, 0, 1, 1);
  const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
  const where = `pixel ${Math.floor(x)}, ${Math.floor(y)}`;
  if (a === 0) {
    point(0);
    $("swatch-info").textContent = `${where}: ${describe(0)}`;
    return;
  }
  const entries = [];
  for (let i = 1; i < 256; i++) if (colours[i][0] === r && colours[i][1] === g && colours[i][2] === b) entries.push(i);
  if (!entries.length) {
    $("swatch-info").textContent = `${where}: (${r}, ${g}, ${b}), no entry of ${name} (a caption or a flag's tint)`;
    return;
  }
  point(entries[0]);
  $("swatch-info").textContent = `${where}: ${describe(entries[0])}` +
    (entries.length > 1 ? `; entries ${entries.slice(1).join(", ")} have the same colour` : "");
}

// ---- for paint programs ---------------------------------------------------

const stem = () => stemOf(name);

export function gpl() {
  const lines = ["GIMP Palette", `Name: ${stem()}`, "Columns: 16", "#"];
  colours.forEach(([r, g, b], i) => {
    lines.push(`${String(r).padStart(3)} ${String(g).padStart(3)} ${String(b).padStart(3)}\t` +
               (i === 0 ? "0 transparent" : `${i}`));
  });
  return { name: `${stem()}.gpl`, blob: new Blob([`${lines.join("\n")}\n`], { type: "text/plain" }) };
}

// The 768 colour bytes, then the count and the transparent entry, both
// 16-bit big-endian.
export function act() {
  const bytes = new Uint8Array(772);
  colours.forEach((c, i) => bytes.set(c, 3 * i));
  bytes.set([1, 0, 0, 0], 768);
  return { name: `${stem()}.act`, blob: new Blob([bytes], { type: "application/octet-stream" }) };
}

export function pal() {
  const lines = ["JASC-PAL", "0100", "256", ...colours.map((c) => c.join(" "))];
  return { name: `${stem()}.pal`, blob: new Blob([`${lines.join("\r\n")}\r\n`], { type: "text/plain" }) };
}

export function init(download) {
  const grid = $("swatches");
  grid.addEventListener("pointerover", (e) => {
    const s = e.target.closest(".swatch");
    if (s) point(Number(s.dataset.entry));
  });
  grid.addEventListener("focus", () => point(current));
  grid.addEventListener("keydown", (e) => {
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -16, ArrowDown: 16, Home: -256, End: 256 }[e.key];
    if (step === undefined || !colours) return;
    e.preventDefault();
    point(Math.max(0, Math.min(255, current + step)));
  });
  $("download-gpl").addEventListener("click", () => colours && download(gpl()));
  $("download-act").addEventListener("click", () => colours && download(act()));
  $("download-pal").addEventListener("click", () => colours && download(pal()));
}
