// The page's own modules that need no browser, under Node: the editor's
// checks and history, the names of a set's files, the zips of a rip.
//   node site_test.mjs <web/site folder>
import assert from "node:assert/strict";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

const site = process.argv[2];
const load = (name) => import(pathToFileURL(`${site}/${name}`));
const editor = await load("editor.js");
const names = await load("names.js");
const zip = await load("zip.js");

// Each field takes exactly what it stores: both ends of its range, and
// nothing past them.
test("typed values are checked against what their fields store", () => {
  const cases = [
    ["tile_sound", "0", 0], ["tile_sound", "255", 255], ["tile_sound", "256", null], ["tile_sound", "-1", null],
    ["animated", "255", 255], ["animated", "256", null],
    ["roof_y", "32767", 32767], ["roof_y", "-32768", -32768], ["roof_y", "32768", null], ["roof_y", "-32769", null],
    ["orientation", "2147483647", 2147483647], ["orientation", "-2147483648", -2147483648],
    ["orientation", "2147483648", null], ["main_index", "-2147483649", null],
    ["direction", "2147483647", 2147483647], ["sub_index", "2147483648", null], ["frame_rarity", "2147483648", null],
    ["unknown", "FFFFFFFF", -1], ["unknown", "0x2a", 42], ["unknown", "100000000", null],
    ["33", "255", 255], ["33", "256", null],
    ["roof_y", "1.5", null], ["roof_y", "", null],
  ];
  for (const [field, text, value] of cases) {
    const got = editor.parseValue(field, text);
    if (value === null) assert.ok(got.error && got.error.endsWith("nothing was changed"), `${field} ${text}`);
    else assert.deepEqual(got, { value }, `${field} ${text}`);
  }
  assert.equal(editor.parseValue("tile_sound", "300").error,
               "tile_sound: 300 does not fit: it holds 0 to 255 (a byte): nothing was changed");
});

// Two blocks of 38 columns: block, pcx_file, then zeros.
function started() {
  const row = (b) => [b, 1, ...new Array(36).fill(0)];
  editor.start({ codes: ["fa", "fs", "wu", "wd"], rows: [row(0), row(1)] },
               ["*block", "pcx_file", ...new Array(36).fill("c")].join("\t"));
}

test("a new edit ends what could be redone", () => {
  started();
  assert.ok(editor.apply([[0, 5, 7]], { field: "roof_y" }));
  assert.ok(editor.undo());
  assert.ok(editor.canRedo());
  assert.ok(editor.apply([[1, 5, 9]], { field: "roof_y" }));
  assert.equal(editor.canRedo(), false);
  assert.equal(editor.redo(), null);
  assert.equal(editor.value(0, 5), 0);
  assert.equal(editor.value(1, 5), 9);
  assert.equal(editor.edits(), 1);
});

test("a stroke is one edit, undone whole", () => {
  started();
  const first = editor.FIRST_FLAG;
  for (const [b, c] of [[0, first], [0, first + 1], [1, first + 2]]) assert.ok(editor.strokeSet(b, c, 4));
  assert.ok(editor.strokeEnd());
  assert.equal(editor.edits(), 1);
  assert.ok(editor.undo());
  for (const [b, c] of [[0, first], [0, first + 1], [1, first + 2]]) assert.equal(editor.value(b, c), 0);
  assert.ok(editor.redo());
  for (const [b, c] of [[0, first], [0, first + 1], [1, first + 2]]) assert.equal(editor.value(b, c), 4);
});

// Modders' files come from Windows, where names are one whatever their case.
test("names are compared as Windows compares them", () => {
  assert.ok(names.same("Walls.DT1", "walls.dt1"));
  assert.ok(!names.same("walls.dt1", "walls2.dt1"));
  assert.deepEqual(names.sheetOf("WALLS-WU.PNG"), { base: "WALLS", code: "wu", kind: 2, extension: "png" });
  assert.equal(names.sheetOf("walls_wu.png"), null);
  assert.equal(names.kindOf("X.DT1"), "dt1");
  assert.equal(names.kindOf("act1.DAT"), "palette");
});

// Bit 11 of the general purpose flags says the names are UTF-8 (the zip
// format's note); without it, other programs read them as code page 437.
test("a rip's zip names its files in UTF-8, in both its headers", async () => {
  const name = "café-fs.png";
  const bytes = new Uint8Array(await zip.writeZip([{ name, bytes: new Uint8Array([1, 2, 3]) }]).arrayBuffer());
  const view = new DataView(bytes.buffer);
  assert.equal(view.getUint32(0, true), 0x04034b50);
  assert.equal(view.getUint16(6, true) & 0x0800, 0x0800, "local header");
  const central = 30 + new TextEncoder().encode(name).length + 3;
  assert.equal(view.getUint32(central, true), 0x02014b50);
  assert.equal(view.getUint16(central + 8, true) & 0x0800, 0x0800, "central directory");
  assert.deepEqual((await zip.readZip(bytes)).map((f) => f.name), [name]);
});
