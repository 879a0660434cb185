// The page's side of the worker: a request and its reply, matched by
// number. The worker runs one request at a time, in the order asked.
//
// A page opened from one file (tilekit.html) has no server to load the
// worker and the module from: they come inlined, in globalThis.tilekitInline
// ({worker: its script, wasm: the module in base64, sample: {name: base64}}).
const inline = globalThis.tilekitInline || null;

let worker = null;
let nextId = 0;
const waiting = new Map();

export function base64Bytes(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

// The worker is started from a Blob, which keeps the page's own
// Content-Security-Policy: a worker loaded from the server would have only
// what the server's headers say, and a static host says nothing.
function blobUrl(code) {
  return URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
}

export function startWorker() {
  worker = inline
    ? new Worker(blobUrl(inline.worker))
    : new Worker(blobUrl(`import ${JSON.stringify(new URL("worker.js", import.meta.url).href)};`), { type: "module" });
  worker.onmessage = (event) => {
    const { id, ...reply } = event.data;
    const resolve = waiting.get(id);
    waiting.delete(id);
    if (resolve) resolve(reply);
  };
  worker.onerror = (event) => {
    for (const resolve of waiting.values()) {
      resolve({ status: 1, text: `the page's worker stopped: ${event.message}\n` });
    }
    waiting.clear();
  };
}

export function ask(op, args = {}, transfer = []) {
  const id = nextId++;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    worker.postMessage({ id, op, ...args }, transfer);
  });
}

// What the first request sends: the module itself when it is inlined.
export function initArgs() {
  return inline ? { wasm: base64Bytes(inline.wasm) } : {};
}

// The bundled sample's files as {name, bytes}.
export async function sampleFiles() {
  const names = ["sample.dt1", "palette.dat"];
  if (inline) return names.map((name) => ({ name, bytes: base64Bytes(inline.sample[name]) }));
  return Promise.all(names.map(async (name) => {
    const response = await fetch(`sample/${name}`);
    if (!response.ok) throw new Error(`the sample's ${name} could not be loaded`);
    return { name, bytes: new Uint8Array(await response.arrayBuffer()) };
  }));
}
