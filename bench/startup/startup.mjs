// The start-up benchmark's measurements (run by run.sh inside its namespace,
// on its display): program start to the page's "first-camera-card" mark, in
// browser mode and in the window; the window's memory after a minute.
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";

const require = createRequire(join(import.meta.dirname, "../../tests/e2e/package.json"));
const { chromium } = require("playwright-core");
const [web, desktop, work] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ROUNDS = 3;

function start(program, home, extraEnv = {}) {
  mkdirSync(home, { recursive: true });
  const child = spawn(program, program === web ? ["--listen", "127.0.0.1:0"] : [], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CACHE_HOME: join(home, "cache"), ...extraEnv },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  child.stdout.on("data", (c) => (out += c));
  child.stderr.on("data", () => {});
  return { child, output: () => out };
}

function stop(child) {
  return new Promise((done) => {
    if (child.exitCode !== null) return done();
    child.once("exit", done);
    child.kill("SIGTERM");
  });
}

async function until(what, probe, seconds = 60) {
  for (let i = 0; i < seconds * 20; i++) {
    const value = await probe();
    if (value) return value;
    await sleep(50);
  }
  throw new Error("gave up waiting for " + what);
}

const firstCard = `(() => { const m = performance.getEntriesByName("first-camera-card")[0];
  return m ? performance.timeOrigin + m.startTime : null; })()`;

async function browserMode(browser, home) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const startedAt = Date.now();
  const program = start(web, home);
  const url = await until("the address", () => /http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]+/.exec(program.output())?.[0]);
  const listening = Date.now() - startedAt;
  await page.goto(url);
  const painted = await until("the first card", () => page.evaluate(firstCard));
  await page.close();
  await stop(program.child);
  return { listening, card: painted - startedAt };
}

// WebKit's remote inspector: the page's value of `expression`.
async function inspectorEvaluate(inspector, expression) {
  const index = await (await fetch(`http://${inspector}/`)).text();
  const socketPath = /\/socket\/\d+\/\d+\/WebPage/.exec(index)?.[0];
  if (!socketPath) return null;
  const ws = new WebSocket(`ws://${inspector}${socketPath}`);
  let targetId;
  const answer = new Promise((resolve) => {
    ws.onmessage = (event) => {
      const message = JSON.parse(event.data);
      if (message.method === "Target.targetCreated") {
        targetId ??= message.params.targetInfo.targetId;
        const inner = { id: 1, method: "Runtime.evaluate", params: { expression, returnByValue: true } };
        ws.send(JSON.stringify({ id: 1, method: "Target.sendMessageToTarget", params: { targetId, message: JSON.stringify(inner) } }));
      }
      if (message.method === "Target.dispatchMessageFromTarget") resolve(JSON.parse(message.params.message).result?.result?.value);
    };
  });
  await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = reject; });
  const value = await Promise.race([answer, sleep(5000).then(() => null)]);
  ws.close();
  return value;
}

// Resident and proportional set sizes (MiB) of a process and its descendants.
function memory(pid) {
  const children = (p) => {
    try {
      return readFileSync(`/proc/${p}/task/${p}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
    } catch { return []; }
  };
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...children(all[i]));
  const rows = all.map((p) => {
    const name = readFileSync(`/proc/${p}/comm`, "utf8").trim();
    const field = (text, key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(text)?.[1] ?? 0) / 1024;
    const rollup = readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
    return { name, rss: field(rollup, "Rss"), pss: field(rollup, "Pss") };
  });
  return rows;
}

async function windowProgram(home, port, keepMinute) {
  const inspector = `127.0.0.1:${port}`;
  const startedAt = Date.now();
  const program = start(desktop, home, { WEBKIT_INSPECTOR_HTTP_SERVER: inspector });
  const painted = await until("the first card in the window", async () => {
    // Refused while the program starts; anything else is this script's fault.
    try { return await inspectorEvaluate(inspector, firstCard); } catch (e) { if (!(e instanceof TypeError) || e.message !== "fetch failed") throw e; return null; }
  });
  let rows = null;
  if (keepMinute) {
    await sleep(Math.max(0, startedAt + 60000 - Date.now()));
    rows = memory(program.child.pid);
  }
  await stop(program.child);
  return { card: painted - startedAt, rows };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
console.log(`start-up: program start to the first camera card painted, 100 cameras, median of ${ROUNDS}`);
console.log("where           start   listening ms   first card ms");
for (const which of ["first", "second"]) {
  const runs = [];
  // The second start of each data folder finds the first's settings file.
  for (let r = 0; r < ROUNDS; r++) runs.push(await browserMode(browser, join(work, `web-${r}`)));
  console.log(`browser mode    ${which.padEnd(6)}  ${String(median(runs.map((x) => x.listening))).padStart(12)}   ${String(median(runs.map((x) => x.card))).padStart(13)}`);
}
await browser.close();
let windowMemory = null;
for (const which of ["first", "second"]) {
  const runs = [];
  for (let r = 0; r < ROUNDS; r++) {
    const run = await windowProgram(join(work, `window-${r}`), 9400 + r, which === "second" && r === 0);
    windowMemory ??= run.rows;
    runs.push(run);
  }
  console.log(`window          ${which.padEnd(6)}  ${"".padStart(12)}   ${String(median(runs.map((x) => x.card))).padStart(13)}`);
}
console.log("\nwindow after a minute with 100 cameras: memory by process (MiB)");
console.log("process                 RSS      PSS");
let rss = 0, pss = 0;
for (const row of windowMemory) {
  console.log(`${row.name.padEnd(20)} ${row.rss.toFixed(1).padStart(7)} ${row.pss.toFixed(1).padStart(8)}`);
  rss += row.rss;
  pss += row.pss;
}
console.log(`${"whole".padEnd(20)} ${rss.toFixed(1).padStart(7)} ${pss.toFixed(1).padStart(8)}`);
