// Zip files as the page needs them: reading the ones a modder drops (stored
// or deflated entries, through the browser's own inflater), writing the
// rips (stored: PNG and PCX sheets are compressed already).
//
// Zip layout, integers little-endian:
//   each entry: local header (signature 0x04034b50, 30 bytes + name + extra),
//               then its data
//   central directory: one header per entry (0x02014b50, 46 bytes + name +
//               extra + comment) giving method, sizes, CRC and where the
//               local header lies
//   end of central directory (0x06054b50, 22 bytes + comment): entry count,
//               directory size and offset

const LOCAL = 0x04034b50, CENTRAL = 0x02014b50, END = 0x06054b50;

// What an archive may unpack to in all; its claims are checked against it
// before anything is inflated.
export const MAX_UNPACKED = 512 * 1024 * 1024;

// CRC-32 eight bytes a step: table k gives a byte's CRC k bytes further on.
const crcTables = (() => {
  const t = Array.from({ length: 8 }, () => new Uint32Array(256));
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[0][n] = c >>> 0;
  }
  for (let n = 0; n < 256; n++)
    for (let k = 1; k < 8; k++) t[k][n] = (t[0][t[k - 1][n] & 0xff] ^ (t[k - 1][n] >>> 8)) >>> 0;
  return t;
})();

export function crc32(bytes) {
  const [t0, t1, t2, t3, t4, t5, t6, t7] = crcTables;
  let c = 0xffffffff;
  let i = 0;
  for (const end = bytes.length - 8; i <= end; i += 8) {
    const a = (c ^ (bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24)) >>> 0;
    c = t7[a & 0xff] ^ t6[(a >>> 8) & 0xff] ^ t5[(a >>> 16) & 0xff] ^ t4[a >>> 24] ^
        t3[bytes[i + 4]] ^ t2[bytes[i + 5]] ^ t1[bytes[i + 6]] ^ t0[bytes[i + 7]];
  }
  for (; i < bytes.length; i++) c = t0[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

export class ZipError extends Error {}

// The end record: the last signature within its 22 bytes and a comment of
// at most 65535.
function findEnd(view) {
  const last = view.byteLength - 22;
  for (let at = last; at >= 0 && at >= last - 65535; at--) {
    if (view.getUint32(at, true) === END) return at;
  }
  throw new ZipError("not a zip file: no end of its directory");
}

async function inflateRaw(data, size) {
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
  const out = new Uint8Array(size);
  let filled = 0;
  const reader = stream.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (filled + value.length > size) {
      await reader.cancel();
      throw new ZipError("an entry holds more than its header says");
    }
    out.set(value, filled);
    filled += value.length;
  }
  if (filled !== size) throw new ZipError("an entry holds less than its header says");
  return out;
}

// The files of a zip: [{name, bytes}], folders left out and paths kept.
export async function readZip(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.byteLength < 22) throw new ZipError("not a zip file: too short");
  const end = findEnd(view);
  const count = view.getUint16(end + 10, true);
  const dirSize = view.getUint32(end + 12, true);
  const dirAt = view.getUint32(end + 16, true);
  if (count === 0xffff || dirAt === 0xffffffff) throw new ZipError("a zip64 file, which is not read here");
  if (dirAt + dirSize > end) throw new ZipError("its directory lies past its end");
  const entries = [];
  let total = 0;
  let at = dirAt;
  for (let i = 0; i < count; i++) {
    if (at + 46 > end || view.getUint32(at, true) !== CENTRAL) throw new ZipError("its directory is damaged");
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const crc = view.getUint32(at + 16, true);
    const packed = view.getUint32(at + 20, true);
    const size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const extra = view.getUint16(at + 30, true);
    const comment = view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    if (at + 46 + nameLength > end) throw new ZipError("its directory is damaged");
    const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
    at += 46 + nameLength + extra + comment;
    if (name.endsWith("/")) continue;
    if (flags & 1) throw new ZipError(`${name} is encrypted`);
    if (method !== 0 && method !== 8) throw new ZipError(`${name} is compressed in a way not read here (method ${method})`);
    total += size;
    if (total > MAX_UNPACKED) throw new ZipError("it unpacks to more than 512 MB");
    if (local + 30 > bytes.byteLength || view.getUint32(local, true) !== LOCAL) {
      throw new ZipError(`${name}: its local header is damaged`);
    }
    const dataAt = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    if (dataAt + packed > bytes.byteLength) throw new ZipError(`${name} is cut short`);
    if (method === 0 && packed !== size) throw new ZipError(`${name}: its sizes disagree`);
    entries.push({ name, method, crc, packed, size, dataAt });
  }
  const files = [];
  for (const e of entries) {
    const data = bytes.subarray(e.dataAt, e.dataAt + e.packed);
    const out = e.method === 0 ? data.slice() : await inflateRaw(data, e.size);
    if (crc32(out) !== e.crc) throw new ZipError(`${e.name} is damaged: its CRC is wrong`);
    files.push({ name: e.name, bytes: out });
  }
  return files;
}

// A zip of stored entries, dated 1980-01-01 so that the same files always
// make the same bytes; as a Blob, whose parts the browser copies once.
export function writeZip(files) {
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const f of files) {
    const name = encoder.encode(f.name);
    const crc = crc32(f.bytes);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, LOCAL, true);
    local.setUint16(4, 20, true);       // version needed
    local.setUint16(6, 0x0800, true);   // names in UTF-8
    local.setUint16(8, 0, true);        // stored
    local.setUint16(10, 0, true);       // time
    local.setUint16(12, 0x21, true);    // date: 1980-01-01
    local.setUint32(14, crc, true);
    local.setUint32(18, f.bytes.length, true);
    local.setUint32(22, f.bytes.length, true);
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);
    parts.push(local, name, f.bytes);
    const c = new DataView(new ArrayBuffer(46));
    c.setUint32(0, CENTRAL, true);
    c.setUint16(4, 20, true);
    c.setUint16(6, 20, true);
    c.setUint16(8, 0x0800, true);
    c.setUint16(10, 0, true);
    c.setUint16(12, 0, true);
    c.setUint16(14, 0x21, true);
    c.setUint32(16, crc, true);
    c.setUint32(20, f.bytes.length, true);
    c.setUint32(24, f.bytes.length, true);
    c.setUint16(28, name.length, true);
    c.setUint32(42, offset, true);
    central.push(c, name);
    offset += 30 + name.length + f.bytes.length;
  }
  const dirSize = central.reduce((n, p) => n + p.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, END, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, dirSize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], { type: "application/zip" });
}
