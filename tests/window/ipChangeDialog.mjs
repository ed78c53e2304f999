// The IP change dialog in the program's own window: opened with the mouse
// (xdotool, at places the page gives), then read in the page itself through
// WebKit's remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER, set by
// windowTest.sh for this run only).
//
//   node --experimental-websocket ipChangeDialog.mjs INSPECTOR_HOST:PORT WINDOW_X WINDOW_Y
import { execFileSync } from "node:child_process";

const [inspector, windowX, windowY] = process.argv.slice(2);
const fail = (message) => {
  console.log("FAIL: " + message);
  process.exit(1);
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's socket, from the inspector's list of targets.
const index = await (await fetch(`http://${inspector}/`)).text();
const socketPath = /\/socket\/\d+\/\d+\/WebPage/.exec(index)?.[0];
if (!socketPath) fail("the inspector lists no page: " + index.slice(0, 200));

const ws = new WebSocket(`ws://${inspector}${socketPath}`);
let targetId;
let nextId = 1;
const pending = new Map();
ws.onmessage = (event) => {
  const message = JSON.parse(event.data);
  if (message.method === "Target.targetCreated") targetId ??= message.params.targetInfo.targetId;
  if (message.method === "Target.dispatchMessageFromTarget") {
    const inner = JSON.parse(message.params.message);
    pending.get(inner.id)?.(inner);
    pending.delete(inner.id);
  }
};
await new Promise((resolve, reject) => {
  ws.onopen = resolve;
  ws.onerror = () => reject(new Error("no connection to the inspector"));
});
for (let i = 0; i < 50 && !targetId; i++) await sleep(100);
if (!targetId) fail("the inspector named no target");

// The value of `expression` in the page (promises awaited).
function evaluate(expression) {
  const id = nextId++;
  const inner = { id, method: "Runtime.evaluate", params: { expression, returnByValue: true, awaitPromise: true } };
  ws.send(JSON.stringify({ id, method: "Target.sendMessageToTarget", params: { targetId, message: JSON.stringify(inner) } }));
  return new Promise((resolve, reject) => {
    pending.set(id, (answer) => {
      const r = answer.result;
      if (answer.error || r?.wasThrown) reject(new Error(JSON.stringify(answer.error ?? r.result)));
      else resolve(r.result.value);
    });
  });
}
async function waitFor(expression, what) {
  for (let i = 0; i < 100; i++) {
    const value = await evaluate(expression);
    if (value) return value;
    await sleep(100);
  }
  fail("gave up waiting for " + what);
}
// A real click at the middle of the element the page finds by `selector`.
async function click(selector, what) {
  const rect = await waitFor(
    `(() => { const e = document.querySelector(${JSON.stringify(selector)}); if (!e) return null;
       const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`,
    what,
  );
  execFileSync("xdotool", ["mousemove", String(Number(windowX) + Math.round(rect.x)), String(Number(windowY) + Math.round(rect.y)), "click", "1"]);
}

await click("[data-testid=camera-card] [data-testid=camera-name]", "a camera card");
const ip = await waitFor(
  `document.querySelector("[data-testid=details-panel] [data-testid=details-value]:nth-of-type(1)") &&
   document.querySelectorAll("[data-testid=details-panel] [data-testid=details-value]")[2]?.textContent`,
  "the details panel",
);
console.log("details panel shows camera " + ip);
await click("[data-testid=details-panel] button", "the pencil button");
const dialog = await waitFor(
  `(() => { const d = document.querySelector("[role=dialog]"); if (!d) return null;
     const pw = d.querySelector("input[type=password]");
     const change = [...d.querySelectorAll("button")].find((b) => /^(Ändern|Change)$/.test(b.textContent));
     return { title: d.querySelector("h2")?.textContent, address: d.querySelector("input[type=text]")?.value,
              password: pw ? pw.value : null, changeDisabled: change?.disabled,
              sections: [...d.querySelectorAll(".MuiDivider-wrapper")].map((e) => e.textContent) }; })()`,
  "the IP change dialog",
);
console.log("dialog: " + JSON.stringify(dialog));
if (!["Netzwerkeinstellungen ändern", "Change network settings"].includes(dialog.title)) fail("title " + dialog.title);
if (dialog.address !== ip) fail(`the address field holds ${dialog.address}, not the camera's ${ip}`);
if (dialog.password !== "" || dialog.changeDisabled !== true) fail("the dialog does not start with an empty password and change disabled");
if (dialog.sections.length !== 3) fail("sections: " + dialog.sections);

// Typed into the real window: the password enables "change", the DHCP
// switch hides the address rows.
await click("[role=dialog] input[type=password]", "the password field");
execFileSync("xdotool", ["type", "--delay", "20", "pw"]);
await waitFor(
  `[...document.querySelectorAll("[role=dialog] button")].some((b) => /^(Ändern|Change)$/.test(b.textContent) && !b.disabled)`,
  "change to be enabled by the password",
);
await click("[role=dialog] input[role=switch]", "the DHCP switch");
await waitFor(`document.querySelectorAll("[role=dialog] input[type=text]").length === 0`, "DHCP to hide the address rows");
// Cancel closes it, and the password goes with it.
await click("[role=dialog] .MuiDialogActions-root button", "cancel");
await waitFor(`document.querySelector("[role=dialog]") === null`, "the dialog to close");
if (await evaluate(`document.querySelector("input[type=password]") !== null`)) fail("a password field outlived the dialog");
console.log("ip change dialog: checked in the window");
ws.close();
process.exit(0);
