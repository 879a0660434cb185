// The module as the page will use it: loaded through its factory, handed
// files in its memory, and still answering after a file it refuses.
//   node module_test.mjs tilekit_web.mjs <folder of PNG fixtures> <version>
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { pathToFileURL } from "node:url";
import { deflateSync } from "node:zlib";

const [modulePath, fixtures, version] = process.argv.slice(2);
const { default: createTilekit } = await import(pathToFileURL(modulePath));
const tilekit = await createTilekit({ wasmBinary: readFileSync(modulePath.replace(/\.mjs$/, ".wasm")) });

// The picture, or the module's reason for refusing the file.
function decodePng(bytes) {
  const input = tilekit._malloc(bytes.length);
  const picture = tilekit._malloc(12);
  try {
    // Memory may grow during a call, which replaces HEAPU8.
    tilekit.HEAPU8.set(bytes, input);
    const why = tilekit._tilekit_decode_png(input, bytes.length, picture);
    if (why) return { error: tilekit.UTF8ToString(why) };
    const [width, height, at] = new Uint32Array(tilekit.HEAPU8.buffer, picture, 3);
    return { width, height, rgba: tilekit.HEAPU8.slice(at, at + width * height * 4) };
  } finally {
    tilekit._free(picture);
    tilekit._free(input);
  }
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  let crc = 0xffffffff;
  for (const byte of body) crc = crcTable[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE((crc ^ 0xffffffff) >>> 0, body.length + 4);
  return out;
}

// A well-formed grey PNG of any size whose image data holds only its first row.
function greyPng(width, height) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(Buffer.alloc(width + 1))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

test("gives the project's version", () => {
  assert.equal(tilekit.UTF8ToString(tilekit._tilekit_version()), version);
});

test("decodes PNG files to the pixels another decoder reads", () => {
  for (const [name, width, height] of [["im-palette", 37, 23], ["im-interlaced", 41, 19]]) {
    const picture = decodePng(readFileSync(`${fixtures}/${name}.png`));
    assert.deepEqual([picture.error, picture.width, picture.height], [undefined, width, height], name);
    assert.ok(Buffer.from(picture.rgba).equals(readFileSync(`${fixtures}/${name}.rgba`)), name);
  }
  // The files the refusals below are made of decode when small.
  const grey = decodePng(greyPng(300, 1));
  assert.deepEqual([grey.error, grey.width, grey.height], [undefined, 300, 1]);
});

test("refuses what it cannot decode with a reason, and goes on", () => {
  const good = readFileSync(`${fixtures}/im-palette.png`);
  const cases = [
    ["no PNG", Buffer.from("not a picture"), /./],
    ["cut short", good.subarray(0, good.indexOf("IDAT") + 20), /./],
    // Past the memory the module may grow to: std::bad_alloc.
    ["20000 x 20000", greyPng(20000, 20000), /^not enough memory$/],
    // Past the largest vector of a 32-bit machine: std::length_error.
    ["30000 x 30000", greyPng(30000, 30000), /^not enough memory$/],
  ];
  for (const [name, bytes, why] of cases) {
    assert.match(decodePng(bytes).error ?? "", why, name);
    assert.equal(decodePng(good).width, 37, `after ${name}`);
  }
});
