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
  const t = () => Date.now() - startedAt;
  page.on("request", (r) => console.log(t(), "request", r.url().replace(/token=[0-9a-f]+/, "token=…").slice(22, 120)));
  page.on("requestfinished", (r) => console.log(t(), "finished", r.url().slice(22, 100)));
  const program = start(web, home);
  let err = "";
  program.child.stderr.on("data", (c) => (err += c));
  const url = await until("the address", () => /http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]+/.exec(program.output())?.[0]);
  await page.goto(url);
  const painted = await until("the first card", () => page.evaluate(firstCard));
  console.log(t(), "card mark at", painted - startedAt);
  await page.close();
  await stop(program.child);
  for (const l of (program.output() + err).split("\n")) { try { const j = JSON.parse(l); console.log(Date.parse(j.time) - startedAt, "LOG", j.level, j.msg.slice(0, 80)); } catch {} }
}
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
await browserMode(browser, work + "/p1");
await browser.close();
