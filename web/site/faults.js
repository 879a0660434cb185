// Faults that no action caught, kept where a test in any browser can read
// them: not every browser's driver gives the page's log.
const body = document.body;
for (const kind of ["error", "unhandledrejection"]) {
  window.addEventListener(kind, (e) => {
    const reason = kind === "error" ? e.message : (e.reason && e.reason.message) || String(e.reason);
    body.dataset.faults = `${body.dataset.faults || ""}${reason}\n`;
  });
}
