// File names as the page meets them: what each kind of file is, and the
// sheets tilerip names "<base>-<code>.<pcx|png>". Names are compared as
// Windows compares them, regardless of case, because that is where
// modders' files come from.

export const SHEET_CODES = ["fa", "fs", "wu", "wd"];

export function extensionOf(name) {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

// "dt1", "palette", "table", "sheet", "zip", or undefined.
export function kindOf(name) {
  return { dt1: "dt1", dat: "palette", txt: "table", ini: "table", pcx: "sheet", png: "sheet", zip: "zip" }[
    extensionOf(name)];
}

// The name without its folder, either kind of slash.
export function leafOf(path) {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

// The name without its extension.
export function stemOf(name) {
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? name : name.slice(0, dot);
}

export function same(a, b) {
  return a.toLowerCase() === b.toLowerCase();
}

// {base, code, kind, extension} of a sheet's name, or null when it is not
// named as tilerip names sheets.
export function sheetOf(name) {
  const m = /^(.+)-(fa|fs|wu|wd)\.(pcx|png)$/i.exec(name);
  if (!m) return null;
  const code = m[2].toLowerCase();
  return { base: m[1], code, kind: SHEET_CODES.indexOf(code), extension: m[3].toLowerCase() };
}

// The name tilepak looks for: the table's base as written, the code and
// extension in lower case.
export function sheetNameFor(base, code, extension) {
  return `${base}-${code}.${extension}`;
}
