// The module as the page's worker uses it: loaded through its factory, the
// programs run on files in its memory with what they print caught byte for
// byte, and still answering after a file that needs more memory than the
// page may have.
//   node module_test.mjs tilekit_web.mjs <sample folder> <version>
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { pathToFileURL } from "node:url";
import { deflateSync } from "node:zlib";

const [modulePath, sampleDir, version] = process.argv.slice(2);
const { default: createTilekit } = await import(pathToFileURL(modulePath));
let printed = [];
const tk = await createTilekit({
  wasmBinary: readFileSync(modulePath.replace(/\.mjs$/, ".wasm")),
  preRun: [(m) => m.FS.init(null, (c) => c !== null && printed.push(c), (c) => c !== null && printed.push(c))],
});
const sample = {
  "sample.dt1": readFileSync(`${sampleDir}/sample.dt1`),
  "palette.dat": readFileSync(`${sampleDir}/palette.dat`),
};

let runs = 0;
// A program's run in a fresh folder holding `inputs`: its status, what it
// printed and the files it wrote.
function run(program, args, inputs) {
  const dir = `/run-${++runs}`;
  tk.FS.mkdir(dir);
  for (const [name, bytes] of Object.entries(inputs)) tk.FS.writeFile(`${dir}/${name}`, bytes);
  tk.FS.chdir(dir);
  printed = [];
  const status = tk.ccall("tilekit_run", "number", ["string", "string"], [program, args.join("\n")]);
  const written = {};
  for (const name of tk.FS.readdir(dir)) {
    if (name !== "." && name !== ".." && !(name in inputs)) written[name] = tk.FS.readFile(`${dir}/${name}`);
  }
  const layout = program === "tileview" && status === 0
    ? tk.ccall("tilekit_layout", "string", ["string", "number"], [args[0], 0]) : null;
  tk.FS.chdir("/");
  return { status, out: Buffer.from(printed).toString("latin1"), written, layout };
}

test("the module's version", () => {
  assert.equal(tk.ccall("tilekit_version", "string", [], []), version);
});

test("the sample ripped both ways and packed again, byte for byte", () => {
  for (const png of [false, true]) {
    const rip = run("tilerip", ["sample.dt1", "-pal", "palette.dat", ...(png ? ["-png"] : [])], sample);
    assert.equal(rip.status, 0, rip.out);
    assert.match(rip.out, /^tilerip 1\.0 : a dt1 to pcx sheets \+ table\n=+\nopening sample\.dt1\n/);
    assert.ok(rip.out.endsWith("done\n"), rip.out);
    const pak = run("tilepak", ["sample.txt", "-pal", "palette.dat"],
                    { ...rip.written, "palette.dat": sample["palette.dat"] });
    assert.equal(pak.status, 0, pak.out);
    assert.ok(Buffer.from(pak.written["NEW_sample.dt1"]).equals(sample["sample.dt1"]));
  }
});

test("the view and where its blocks lie", () => {
  const view = run("tileview", ["sample.dt1", "-pal", "palette.dat"], sample);
  assert.equal(view.status, 0, view.out);
  const png = view.written["sample-view.png"];
  assert.equal(Buffer.from(png.subarray(1, 4)).toString(), "PNG");
  const layout = JSON.parse(view.layout);
  assert.equal(layout.pages.length, 1);
  assert.equal(layout.pages[0].width, Buffer.from(png).readUInt32BE(16));
  const rows = layout.blocks.map((b) => b.row.split("\t")[0]).sort((a, b) => a - b);
  assert.deepEqual(rows, layout.blocks.map((_, i) => String(i)));
});

// The page shows the name as it is, and the table's words unchanged.
test("the layout is JSON whatever the file's name holds", () => {
  for (const name of ['a"b.dt1', 'a\\b".dt1', "café.dt1", "\u{1F9F1}\u2028tab\t.dt1"]) {
    const view = run("tileview", [name, "-pal", "palette.dat"],
                     { [name]: sample["sample.dt1"], "palette.dat": sample["palette.dat"] });
    assert.equal(view.status, 0, view.out);
    const layout = JSON.parse(view.layout);
    assert.equal(layout.title, `${name}: ${layout.blocks.length} blocks`);
    const heading = layout.heading.split("\t");
    assert.equal(heading.length, 38);
    assert.deepEqual(heading.slice(0, 3), ["*block", "pcx_file", "pcx_x"]);
    assert.equal(layout.blocks.length, 14);
    for (const b of layout.blocks) {
      const row = b.row.split("\t");
      assert.equal(row.length, 38, b.row);
      assert.equal(row[0], String(b.block));
      assert.match(row[1], /^(fa|fs|wu|wd)$/);
    }
  }
});

// A DT1 file of upper walls 65503 pixels tall and empty: their sheet would
// be more pixels than the page's 1 GiB holds.
function tallWalls(n) {
  const file = Buffer.alloc(276 + 96 * n + 1);
  file.writeInt32LE(7, 0);
  file.writeInt32LE(6, 4);
  file.writeInt32LE(n, 268);
  file.writeInt32LE(276, 272);
  for (let i = 0; i < n; i++) {
    const at = 276 + 96 * i;
    file.writeInt32LE(1, at);               // direction
    file.writeInt32LE(-65503, at + 8);      // height
    file.writeInt32LE(1, at + 20);          // orientation: an upper wall
    file.writeInt32LE(276 + 96 * n, at + 72);
  }
  return file;
}

test("a file that needs more memory than the page has is refused with a message", () => {
  const rip = run("tilerip", ["tall.dt1", "-pal", "palette.dat"],
                  { "tall.dt1": tallWalls(102), "palette.dat": sample["palette.dat"] });
  assert.equal(rip.status, 1, rip.out);
  assert.match(rip.out, /not enough memory for tall-wu\.pcx \(16320 x 65535 pixels\)\n$/);
  assert.deepEqual(Object.keys(rip.written), []);
  // The module works on.
  const again = run("tilerip", ["sample.dt1", "-pal", "palette.dat"], sample);
  assert.equal(again.status, 0, again.out);
});

test("a damaged file is the program's message, and the module works on", () => {
  const bogus = run("tileview", ["bogus.dt1", "-pal", "palette.dat"],
                    { "bogus.dt1": Buffer.alloc(600, 120), "palette.dat": sample["palette.dat"] });
  assert.equal(bogus.status, 1);
  assert.match(bogus.out, /\nerror : start of blocks \(2021161080\) >= size of file \(600\)\n$/);
  const view = run("tileview", ["sample.dt1", "-pal", "palette.dat"], sample);
  assert.equal(view.status, 0, view.out);
});

// tilekit_laid draws what tileview -lay draws for the same size and seed, a
// seed past 2^31 too, and lays out each area so that the page can draw it
// again: every place's origin and the strip's picture it shows.
test("the laid picture and its areas", () => {
  const seed = 4000000000;
  const cli = run("tileview", ["sample.dt1", "-pal", "palette.dat", "-lay", "6", "-seed", String(seed)], sample);
  assert.equal(cli.status, 0, cli.out);
  let json = null;
  const dir = "/laid";
  tk.FS.mkdir(dir);
  for (const [name, bytes] of Object.entries(sample)) tk.FS.writeFile(`${dir}/${name}`, bytes);
  tk.FS.chdir(dir);
  printed = [];
  json = tk.ccall("tilekit_laid", "string", ["string", "string", "number", "number"],
                  ["sample.dt1", "palette.dat", 6, seed]);
  const drawn = tk.FS.readFile(`${dir}/sample-laid.png`);
  const layoutOnly = tk.ccall("tilekit_laid_layout", "string", ["string", "number", "number"],
                              ["sample.dt1", 6, seed]);
  printed = [];
  const refused = tk.ccall("tilekit_laid", "string", ["string", "string", "number", "number"],
                           ["sample.dt1", "palette.dat", 0, seed]);
  const message = Buffer.from(printed).toString("latin1");
  tk.FS.chdir("/");
  assert.ok(Buffer.from(drawn).equals(Buffer.from(cli.written["sample-laid.png"])));
  assert.equal(layoutOnly, json);
  assert.equal(refused, "");
  assert.match(message, /error : -lay takes 1 to 100 diamonds a side, not 0\n$/);

  const laid = JSON.parse(json);
  assert.equal(laid.seed, seed);
  assert.equal(laid.size, 6);
  assert.equal(laid.pages[0].width, Buffer.from(drawn).readUInt32BE(16));
  assert.equal(laid.areas.length, 4);
  for (const area of laid.areas) {
    assert.equal(area.places.length, 36);
    for (const [d, [x, y, k]] of area.places.entries()) {
      const v = area.strip[k];
      // The block drawn there, its box where the strip's box lies from its origin.
      const at = laid.blocks[area.first + d];
      assert.deepEqual(at, { block: v.block, page: area.page, x: x + v.dx, y: y + v.dy, w: v.w, h: v.h });
      assert.ok(at.x >= area.x && at.y >= area.y && at.x + at.w <= area.x + area.w &&
                at.y + at.h <= area.y + area.h);
    }
  }
  const water = laid.areas.find((a) => a.animated);
  assert.deepEqual(water.strip.map((s) => s.block), [6, 7, 8]);
  assert.ok(water.places.every(([, , k]) => k === 0));

  // The Shuffle's call, for the same seed: the variants its layout shows,
  // and the legend's rows.
  const statics = laid.areas.filter((a) => !a.animated);
  const groups = statics.map((a) => `${a.main} ${a.sub} ${a.weights.join(" ")}`).join("\n");
  const shuffled = JSON.parse(tk.ccall("tilekit_laid_shuffle", "string", ["number", "number", "string", "string"],
                                       [6, seed, groups, "/legend.rgba"]));
  assert.equal(shuffled.seed, seed);
  assert.deepEqual(shuffled.variants, statics.map((a) => a.places.map(([, , k]) => k)));
  assert.deepEqual(shuffled.legend, laid.legend);
  assert.equal(tk.FS.readFile("/legend.rgba").length, 4 * laid.legend.width * laid.legend.height);
});

// The calls the page's block actions use: tilepick's own run for the bytes,
// the layout of the blocks picked, and the rows Find picks.
test("blocks picked: tilepick's bytes, their layout, and the rows found", () => {
  const part = run("tilepick", ["part.dt1", "sample.dt1", "-blocks", "0-6"], sample);
  assert.equal(part.status, 0, part.out);
  const whole = run("tilepick", ["whole.dt1", "part.dt1", "sample.dt1", "-blocks", "7-13"],
                    { ...sample, "part.dt1": part.written["part.dt1"] });
  assert.equal(whole.status, 0, whole.out);
  assert.match(whole.out, /\n7 blocks picked from part\.dt1\n7 blocks picked from sample\.dt1\nsaving whole\.dt1\ndone\n$/);
  assert.ok(Buffer.from(whole.written["whole.dt1"]).equals(sample["sample.dt1"]));

  const args = ["turned.dt1", "sample.dt1", "-blocks", "13-0,2"];
  const turned = run("tilepick", args, sample);
  assert.equal(turned.status, 0, turned.out);
  const inFolder = (files, fn) => {
    tk.FS.mkdir("/calls");
    for (const [name, bytes] of Object.entries(files)) tk.FS.writeFile(`/calls/${name}`, bytes);
    tk.FS.chdir("/calls");
    printed = [];
    try {
      return fn();
    } finally {
      tk.FS.chdir("/");
      for (const name of tk.FS.readdir("/calls")) if (name !== "." && name !== "..") tk.FS.unlink(`/calls/${name}`);
      tk.FS.rmdir("/calls");
    }
  };
  for (const flags of [0, 1]) {
    const [picked, read] = inFolder({ ...sample, "turned.dt1": turned.written["turned.dt1"] }, () => [
      tk.ccall("tilekit_pick_layout", "string", ["string", "number"], [args.join("\n"), flags]),
      tk.ccall("tilekit_layout", "string", ["string", "number"], ["turned.dt1", flags]),
    ]);
    assert.equal(picked, read);
    assert.equal(JSON.parse(picked).blocks.length, 15);
  }
  const refused = inFolder(sample, () =>
    tk.ccall("tilekit_pick_layout", "string", ["string", "number"], ["x.dt1\nsample.dt1\n-blocks\n3-", 0]));
  assert.equal(refused, "");
  assert.equal(Buffer.from(printed).toString("latin1"),
               'sample.dt1 -blocks "3-": "3-" is not a block number or a range A-B\n');

  const rows = JSON.parse(inFolder(sample, () =>
    tk.ccall("tilekit_layout", "string", ["string", "number"], ["sample.dt1", 0]))).table.rows;
  const values = new Int32Array(rows.flat());
  const find = (text) => inFolder({ "rows.bin": new Uint8Array(values.buffer) }, () =>
    tk.ccall("tilekit_find", "string", ["string", "string"], ["rows.bin", text]));
  assert.deepEqual(JSON.parse(find("main 4 sub 2")), { blocks: [11, 13] });
  assert.deepEqual(JSON.parse(find("orientation 16")), { blocks: [12, 13] });
  assert.deepEqual(JSON.parse(find("rarity 2")), { error: '"rarity" is not orientation, main or sub' });
});

// An 8-bit RGBA PNG, unfiltered: `pixel(x, y)` gives [r, g, b, a].
function rgbaPng(w, h, pixel) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    for (let k = 0; k < 8; k++) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(h * (1 + 4 * w));
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) raw.set(pixel(x, y), y * (1 + 4 * w) + 1 + 4 * x);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
                        chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

const heading = "*block pcx_file pcx_x pcx_y direction roof_y tile_sound animated orientation " +
  "main_index sub_index frame_rarity unknown " +
  Array.from({ length: 25 }, (_, i) => `${Math.floor(i / 5) + 1}${(i % 5) + 1}`).join(" ");
const floorRow = (n, x) => `${n} fs ${x} 0 3 0 0 0 0 0 0 0 0x00000000 ${"0 ".repeat(25)}`;
// A render in colours of no entry: two floors' slots, a diamond in each.
const render = rgbaPng(320, 80, (x, y) => {
  const inside = Math.abs((x % 160) - 79.5) / 80 + Math.abs(y - 39.5) / 40 < 0.9;
  return inside ? [(x * 3) & 255, (y * 5) & 255, (x + y) & 255, 255] : [0, 0, 0, 0];
});

// A JSON result of a call made in a fresh folder holding `inputs`, and the
// files it wrote.
function call(fn, types, args, inputs) {
  const dir = `/call-${++runs}`;
  tk.FS.mkdir(dir);
  for (const [name, bytes] of Object.entries(inputs)) tk.FS.writeFile(`${dir}/${name}`, bytes);
  tk.FS.chdir(dir);
  const result = JSON.parse(tk.ccall(fn, "string", types, args));
  const written = {};
  for (const name of tk.FS.readdir(dir)) {
    if (name !== "." && name !== ".." && !(name in inputs)) written[name] = tk.FS.readFile(`${dir}/${name}`);
  }
  tk.FS.chdir("/");
  return { result, written };
}

test("a sheet mapped to the palette packs to the bytes tilepak -nearest packs", () => {
  const set = {
    "x.txt": `${heading}\n${floorRow(0, 0)}\n${floorRow(1, 160)}\n`,
    "x-fs.png": render,
    "palette.dat": sample["palette.dat"],
  };
  for (const dither of [0, 1]) {
    const nearest = run("tilepak", ["x.txt", "-pal", "palette.dat", dither ? "-dither" : "-nearest"], set);
    assert.equal(nearest.status, 0, nearest.out);
    const mapped = call("tilekit_map_sheet", ["string", "string", "string", "string", "number", "string"],
                        ["x-fs.png", "fs", "x.txt", "palette.dat", dither, "mapped.png"], set);
    assert.equal(mapped.result.problem, "");
    for (const line of mapped.result.lines) assert.ok(nearest.out.includes(line), line);
    assert.ok(mapped.result.moved.pixels > 0);
    const taken = run("tilepak", ["x.txt", "-pal", "palette.dat"],
                      { ...set, "x-fs.png": mapped.written["mapped.png"] });
    assert.equal(taken.status, 0, taken.out);
    assert.ok(Buffer.from(taken.written["NEW_x.dt1"]).equals(Buffer.from(nearest.written["NEW_x.dt1"])));
  }
});

test("a picture imported as new blocks, or refused with why", () => {
  const types = ["string", "string", "number", "number", "number", "number", "string", "number", "number", "string"];
  const inputs = { "render.png": render, "palette.dat": sample["palette.dat"] };
  const floors = call("tilekit_import_picture", types,
                      ["render.png", "floor", 0, 5, 1, 2, "palette.dat", 1, 0, "new.dt1"], inputs);
  assert.equal(floors.result.problem, "");
  assert.deepEqual(floors.result.box, [160, 80]);
  assert.deepEqual(floors.result.blocks, [[0, 0], [160, 0]]);
  assert.match(floors.result.lines[0], /^picture render\.png: 2 floors cut on the floor grid; \d+ transparent pixels inside the floors left as holes\n$/);
  const dt1 = Buffer.from(floors.written["new.dt1"]);
  assert.equal(dt1.readInt32LE(268), 2);
  assert.equal(dt1.readInt32LE(276 + 24), 5);  // main_index
  const exact = call("tilekit_import_picture", types,
                     ["render.png", "floor", 0, 5, 1, 2, "palette.dat", 0, 0, "new.dt1"], inputs);
  assert.match(exact.result.problem, /^picture render\.png: the pixel at \d+, \d+ is colour \(\d+, \d+, \d+\), which is not in palette palette\.dat$/);
  assert.deepEqual(Object.keys(exact.written), []);
  const wall = call("tilekit_import_picture", types,
                    ["render.png", "wall", 1, 5, 1, 2, "palette.dat", 1, 0, "new.dt1"], inputs);
  assert.equal(wall.result.problem, "");
  assert.deepEqual(wall.result.blocks, [[0, 0], [160, 0]]);
  assert.deepEqual(wall.result.box, [160, 80]);
});

// The view the page keeps of blocks picked: the layout tilepick's file of
// them has, its rows drawn a few at a time, and a refusal as tilepick's.
test("blocks picked are shown a few rows at a time", () => {
  const dir = `/run-${++runs}`;
  tk.FS.mkdir(dir);
  for (const [name, bytes] of Object.entries(sample)) tk.FS.writeFile(`${dir}/${name}`, bytes);
  tk.FS.chdir(dir);
  const args = ["sample.dt1", "sample.dt1", "-blocks", "13-0,2"];
  assert.equal(tk.ccall("tilekit_pick_count", "number", ["string"], [args.join("\n")]), 15);
  const json = tk.ccall("tilekit_show_pick", "string", ["string", "number", "string", "string"],
                        [args.join("\n"), 0, "palette.dat", ""]);
  assert.equal(json, tk.ccall("tilekit_pick_layout", "string", ["string", "number"], [args.join("\n"), 0]));
  const { width, height } = JSON.parse(json).pages[0];
  const at = tk.ccall("tilekit_shown_rows", "number", ["number", "number", "number"], [0, height - 100, 256]);
  const rows = tk.HEAPU8.slice(at, at + width * 100 * 4);
  assert.ok(at !== 0 && rows.some((b) => b !== 0));
  assert.equal(tk.ccall("tilekit_shown_rows", "number", ["number", "number", "number"], [1, 0, 10]), 0);
  printed = [];
  assert.equal(tk.ccall("tilekit_pick_count", "number", ["string"], [["x.dt1", "sample.dt1", "-blocks", "14"].join("\n")]), -1);
  assert.equal(Buffer.from(printed).toString(), "opening sample.dt1\nsample.dt1 has 14 blocks: there is no block 14\n");
  tk.FS.chdir("/");
});
