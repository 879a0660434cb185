// The edited set's blocks, in order: each position names a source file
// (0 is the tile set opened) and a block of it, as tilepick takes blocks.
// Block actions give a new order as `from`, the old position of each new
// one, or -1 - k for the k-th block added. Nothing here reads a DT1 file:
// the worker hands the order to tilepick's own code.

// An order as [source, block] pairs in an Int32Array.
export function identity(count, source = 0) {
  const order = new Int32Array(2 * count);
  for (let b = 0; b < count; b++) {
    order[2 * b] = source;
    order[2 * b + 1] = b;
  }
  return order;
}

export const sizeOf = (order) => order.length / 2;

// Whether the order is every block of `source` in its order, `count` of them.
export function isIdentity(order, count, source = 0) {
  if (sizeOf(order) !== count) return false;
  for (let b = 0; b < count; b++) if (order[2 * b] !== source || order[2 * b + 1] !== b) return false;
  return true;
}

// The order `from` makes of `order`; `added` gives the pairs of the blocks
// added, in turn.
export function reordered(order, from, added = []) {
  const out = new Int32Array(2 * from.length);
  from.forEach((f, j) => {
    const [s, b] = f >= 0 ? [order[2 * f], order[2 * f + 1]] : added[-1 - f];
    out[2 * j] = s;
    out[2 * j + 1] = b;
  });
  return out;
}

const ascending = (picked) => [...new Set(picked)].sort((a, b) => a - b);

// Each action gives {from, picked (the new positions to pick), moved (the
// new positions it changed)}, or {refused: why}.

export function deleted(n, picked) {
  const gone = new Set(picked);
  if (!gone.size) return { refused: "pick the blocks to delete first" };
  if (gone.size >= n) return { refused: "a tile set holds at least one block: not every block can be deleted" };
  const from = [];
  for (let b = 0; b < n; b++) if (!gone.has(b)) from.push(b);
  return { from, picked: [], moved: [] };
}

// The copies go right after the last block picked, in the order picked,
// and are picked in their turn.
export function duplicated(n, picked) {
  if (!picked.length) return { refused: "pick the blocks to duplicate first" };
  const last = Math.max(...picked);
  const from = [];
  for (let b = 0; b <= last; b++) from.push(b);
  const copies = picked.map((b, k) => last + 1 + k);
  from.push(...picked);
  for (let b = last + 1; b < n; b++) from.push(b);
  return { from, picked: copies, moved: copies };
}

// Each picked block changes place with the unpicked block before it (step
// -1) or after it (step 1); a run of picked blocks at that end stays.
export function moved(n, picked, step) {
  if (!picked.length) return { refused: "pick the blocks to move first" };
  const chosen = new Set(picked);
  const from = [...Array(n).keys()];
  const at = new Map();  // old position -> new
  const order = step < 0 ? [...Array(n).keys()] : [...Array(n).keys()].reverse();
  for (const b of order) {
    if (!chosen.has(b)) continue;
    const j = from.indexOf(b);
    const k = j + step;
    if (k < 0 || k >= n || chosen.has(from[k])) continue;
    [from[j], from[k]] = [from[k], from[j]];
  }
  from.forEach((b, j) => at.set(b, j));
  const shifted = ascending(picked).filter((b) => at.get(b) !== b).map((b) => at.get(b));
  if (!shifted.length) {
    return { refused: `nothing to move: the blocks picked are already the ${step < 0 ? "first" : "last"}` };
  }
  return { from, picked: picked.map((b) => at.get(b)), moved: shifted };
}

// Blocks added after the last one, picked.
export function appended(n, count) {
  const from = [...Array(n).keys()];
  const added = [];
  for (let k = 0; k < count; k++) {
    from.push(-1 - k);
    added.push(n + k);
  }
  return { from, picked: added, moved: added };
}

// A list of block numbers as tilepick reads it: runs written as ranges.
export function blockList(blocks) {
  const parts = [];
  for (let i = 0; i < blocks.length;) {
    let j = i;
    const step = blocks[i + 1] - blocks[i];
    if (step === 1 || step === -1) while (j + 1 < blocks.length && blocks[j + 1] - blocks[j] === step) j++;
    parts.push(j > i ? `${blocks[i]}-${blocks[j]}` : String(blocks[i]));
    i = j + 1;
  }
  return parts.join(",");
}

// tilepick's arguments after OUT for the order: each run of one source
// with its -blocks list; `nameOf(source)` names the source's file.
export function pickArguments(order, nameOf) {
  const args = [];
  for (let j = 0; j < sizeOf(order);) {
    const source = order[2 * j];
    const blocks = [];
    while (j < sizeOf(order) && order[2 * j] === source) blocks.push(order[2 * j++ + 1]);
    args.push(nameOf(source), "-blocks", blockList(blocks));
  }
  return args;
}
