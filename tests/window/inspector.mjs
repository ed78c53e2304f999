// The program's page, reached through WebKit's remote inspector
// (WEBKIT_INSPECTOR_HTTP_SERVER, set by windowTest.sh for the program's run
// in its namespace only): script evaluated in the page, and real clicks with
// xdotool at places the page gives.
import { execFileSync } from "node:child_process";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function fail(message) {
  console.log("FAIL: " + message);
  process.exit(1);
}

// Resolves to {evaluate, waitFor, click, close} for the page of the window
// at (windowX, windowY) on the screen.
export async function connectPage(inspector, windowX, windowY) {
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
  // A real click at the middle of the element the page finds by `selector`,
  // scrolled into view first as a user would (a dialog's content scrolls in
  // a small window).
  async function click(selector, what) {
    const rect = await waitFor(
      `(() => { const e = document.querySelector(${JSON.stringify(selector)}); if (!e) return null;
         e.scrollIntoView({ block: "nearest" });
         const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`,
      what,
    );
    execFileSync("xdotool", ["mousemove", String(Number(windowX) + Math.round(rect.x)), String(Number(windowY) + Math.round(rect.y)), "click", "1"]);
  }
  return { evaluate, waitFor, click, close: () => ws.close() };
}
