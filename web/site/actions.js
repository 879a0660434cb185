// Actions: one at a time, in the order asked, each timed and ending with
// its messages and status. The page is busy, and says so, exactly while an
// action runs or waits, or work of its own (drawing an edited set again)
// is under way.
const $ = (id) => document.getElementById(id);
const body = document.body;

let running = 0;  // actions begun and not finished, and background work
let spinnerTimer = null;
let done = 0;
let queue = Promise.resolve();

function busyChanged() {
  body.dataset.busy = running > 0 ? "1" : "0";
  if (running > 0 && spinnerTimer === null && $("busy").hidden) {
    // A short action shows no spinner: it would only flicker.
    spinnerTimer = setTimeout(() => {
      spinnerTimer = null;
      if (running > 0) $("busy").hidden = false;
    }, 500);
  } else if (running === 0) {
    clearTimeout(spinnerTimer);
    spinnerTimer = null;
    $("busy").hidden = true;
  }
}

export function beginWork() {
  running++;
  busyChanged();
}

export function endWork() {
  running = Math.max(0, running - 1);
  busyChanged();
}

export function showMessages(text, status) {
  $("messages").textContent = text;
  const badge = $("status-badge");
  badge.hidden = false;
  badge.textContent = status === 0 ? "done" : `status ${status}`;
  badge.className = `badge ${status === 0 ? "good" : "bad"}`;
}

// Hands a file to the browser to save; `started`, an action's start, times
// it in data-download-ms.
export function download(file, started = null) {
  if (started !== null) body.dataset.downloadMs = String(Math.round(performance.now() - started));
  const url = URL.createObjectURL(file.blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = file.name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// What went wrong in the page itself, as a message and status 1.
export function pageFault(e) {
  return { status: 1, text: `the page could not finish this: ${e && e.message ? e.message : e}\n` };
}

// Ends an action: its messages (when it has any), status and time.
export function finish(started, reply) {
  if (reply.text !== undefined) showMessages(reply.text, reply.status);
  body.dataset.status = String(reply.status);
  body.dataset.ms = String(Math.round(performance.now() - started));
  body.dataset.done = String(++done);
}

// Runs fn(started) after the actions asked before it; fn gives {status,
// text}. The time counts from the asking, as the user sees it.
export function act(fn) {
  const started = performance.now();
  beginWork();
  const result = queue.then(async () => {
    let reply;
    try {
      reply = (await fn(started)) || { status: 0 };
      if (reply.download) download(reply.download, started);
    } catch (e) {
      reply = pageFault(e);
    }
    finish(started, reply);
    return reply;
  });
  queue = result.then(() => endWork(), () => endWork());
  return result;
}

// Runs fn after the actions asked before it, as work of the page's own:
// no messages, no status of its own. Gives fn's reply, or a fault's.
export function later(fn) {
  const result = queue.then(fn).catch(pageFault);
  queue = result.then(() => {}, () => {});
  return result;
}
