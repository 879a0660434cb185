// The page's own modules that need no browser, under Node: the editor's
// checks and history, the block actions' orders, the names of a set's
// files, the zips of a rip.
//   node site_test.mjs <web/site folder>
import assert from "node:assert/strict";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

const site = process.argv[2];
const load = (name) => import(pathToFileURL(`${site}/${name}`));
const editor = await load("editor.js");
const names = await load("names.js");
const zip = await load("zip.js");
const order = await load("order.js");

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

// Each action as the positions it leaves, the blocks it picks and those it
// outlines; an order of 6 blocks with blocks picked in the order given.
test("block actions give the orders they promise", () => {
  const cases = [
    ["delete", order.deleted(6, [4, 1]), [0, 2, 3, 5], [], []],
    ["duplicate after the last picked, in the order picked", order.duplicated(6, [3, 1]), [0, 1, 2, 3, 3, 1, 4, 5], [4, 5], [4, 5]],
    ["duplicate the last block", order.duplicated(6, [5]), [0, 1, 2, 3, 4, 5, 5], [6], [6]],
    ["move earlier", order.moved(6, [4, 2], -1), [0, 2, 1, 4, 3, 5], [3, 1], [1, 3]],
    ["move a run earlier", order.moved(6, [2, 3], -1), [0, 2, 3, 1, 4, 5], [1, 2], [1, 2]],
    ["move earlier, the first stays", order.moved(6, [0, 3], -1), [0, 1, 3, 2, 4, 5], [0, 2], [2]],
    ["move later", order.moved(6, [1, 5], 1), [0, 2, 1, 3, 4, 5], [2, 5], [2]],
    ["add", order.appended(3, 2), [0, 1, 2, -1, -2], [3, 4], [3, 4]],
  ];
  for (const [name, got, from, picked, moved] of cases) {
    assert.deepEqual([got.from, got.picked, got.moved], [from, picked, moved], name);
  }
  const refused = [
    ["nothing picked", order.deleted(3, [])], ["every block", order.deleted(3, [0, 1, 2])],
    ["nothing to duplicate", order.duplicated(3, [])], ["the first already", order.moved(3, [0, 1], -1)],
    ["the last already", order.moved(3, [2], 1)],
  ];
  for (const [name, got] of refused) assert.ok(got.refused, name);
  assert.equal(order.moved(3, [2], 1).refused, "nothing to move: the blocks picked are already the last");
});

// tilepick reads the order back: runs of a file's blocks as ranges, each
// file again where its blocks come again.
test("an order is the tilepick list of its blocks", () => {
  const pairs = (list) => Int32Array.from(list.flat());
  const names = (s) => ["a.dt1", "b.dt1"][s];
  const cases = [
    [[[0, 0], [0, 1], [0, 2], [0, 4]], ["a.dt1", "-blocks", "0-2,4"]],
    [[[0, 5], [0, 4], [0, 3], [0, 3], [0, 9]], ["a.dt1", "-blocks", "5-3,3,9"]],
    [[[0, 0], [1, 3], [1, 4], [0, 1], [0, 1]], ["a.dt1", "-blocks", "0", "b.dt1", "-blocks", "3-4", "a.dt1", "-blocks", "1,1"]],
    [[[0, 7], [0, 8]], ["a.dt1", "-blocks", "7-8"]],
  ];
  for (const [list, args] of cases) assert.deepEqual(order.pickArguments(pairs(list), names), args);
  const kept = order.identity(3);
  assert.ok(order.isIdentity(kept, 3));
  assert.ok(!order.isIdentity(kept, 4));
  const after = order.reordered(kept, [2, -1, 0], [[1, 6]]);
  assert.deepEqual([...after], [0, 2, 1, 6, 0, 0]);
  assert.ok(!order.isIdentity(after, 3));
});

// Rows follow their blocks through a block action, and undo brings back
// the rows, the order and the sheets as they were.
test("a block action is one edit with the field edits", () => {
  started();
  assert.ok(editor.apply([[1, 5, 7]], { field: "roof_y" }));
  const before = editor.blockState();
  const after = { ...before, order: order.reordered(before.order, [1]), rows: before.rows.slice(38),
                  opened: before.opened.slice(38), marks: new Uint8Array(1) };
  editor.setBlocks(after, { text: "block 0 deleted" });
  assert.equal(editor.blockCount(), 1);
  assert.equal(editor.value(0, 5), 7);
  assert.ok(editor.fieldsEdited());
  assert.deepEqual([...editor.edit().order], [0, 1]);
  assert.equal(editor.edit().identity, false);
  assert.ok(editor.undo().blocks);
  assert.equal(editor.blockCount(), 2);
  assert.equal(editor.edit().identity, true);
  assert.ok(editor.undo());
  assert.equal(editor.value(1, 5), 0);
  assert.equal(editor.fieldsEdited(), false);
  assert.ok(editor.redo() && editor.redo().blocks);
  assert.equal(editor.value(0, 5), 7);
});
