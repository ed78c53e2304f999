// The page in Debian's Chromium, served from loopback (frontend/dist) with a
// stand-in runtime (fakeRuntime.js), cards and table, three measurements:
//
// - list: from a SendCameraData arrival to the next painted frame, for lists
//   of 100, 1,000 and 5,000 cameras, and the page's JS heap after the list;
// - search: from a keystroke in the filter menu's search field to the frame
//   that paints its result, ten characters typed twice per size (500, 1,000,
//   5,000 cameras), and the longest task of the page's thread meanwhile;
// - pictures: picture requests (DownloadAvatar) in 30 s of a steady list
//   pushed every 3 s, as the program's feed does, at 500 and 5,000 cameras,
//   beside the number of cameras drawn (those in view and the margin).
//
//   node pageBench.mjs DIST_DIR [list|search|pictures ...]   (all by default)
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { readFileSync, statSync } from "node:fs";
import { extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

const here = fileURLToPath(new URL(".", import.meta.url));
const require = createRequire(join(here, "../../tests/e2e/package.json"));
const { chromium } = require("playwright-core");

const dist = resolve(process.argv[2] ?? join(here, "../../frontend/dist"));
const wanted = process.argv.slice(3);
const runs = (section) => wanted.length === 0 || wanted.includes(section);
const VIEWS = ["card", "table"];
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

const server = createServer((req, res) => {
  const path = req.url === "/" ? "/index.html" : req.url.split("?")[0];
  const file = path === "/velvo-runtime.js" ? join(here, "fakeRuntime.js") : join(dist, path);
  if (!file.startsWith(dist) && path !== "/velvo-runtime.js") return res.writeHead(403).end();
  try {
    statSync(file);
  } catch {
    return res.writeHead(404).end();
  }
  res.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
  res.end(readFileSync(file));
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const url = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-sync",
         "--disable-component-update"],
});

// In the page, before its script: the bench's camera lists (the first
// camera's name carries the round), and which camera the page shows first.
function pageHelpers(view) {
  localStorage.setItem("i18nextLng", "en");
  const states = ["RUNTIME", "RUNTIME", "RUNTIME", "WRONG_SUBNET", "RUNTIME"];
  window.__records = (size, round) => {
    const records = [];
    const now = Date.now();
    for (let i = 0; i < size; i++) {
      const iface = "10.70." + ((i % 4) + 1) + ".1";
      records.push({
        ID: "UID-" + i, SerialNumber: "SN" + i, FirmwareVersion: "3.2." + (i % 7),
        IP: "10.70." + ((i % 4) + 1) + "." + ((i % 250) + 2), Netmask: "255.255.255.0",
        Model: i % 3 ? "TKL-" + (i % 9) : "Kelmar " + (i % 5), DeviceType: "Dome",
        Name: i === 0 ? "bench-" + round : "Camera " + i, Location: "Hall " + (i % 13),
        Timestamp: now, Favorite: false, CustomCamera: false, ConnectionState: states[i % 5],
        CameraStates: "", InterfaceIP: iface,
      });
    }
    return records;
  };
  // The name of the first camera drawn; "" for the empty hint.
  window.__firstShown = () => {
    if (document.querySelector("[data-testid=empty-display-hint]")) return "";
    const first = document.querySelector(
      view === "table" ? "[data-testid=camera-row] td:nth-child(5)" : "[data-testid=camera-name]",
    );
    return first ? first.textContent : undefined;
  };
  // Resolves after the first frame at whose start `ready()` holds, once
  // that frame is painted; `start` is where the time counts from.
  window.__painted = (ready, start) =>
    new Promise((done) => {
      const frame = () => {
        if (ready()) setTimeout(() => done(performance.now() - start), 0);
        else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
}

async function openPage(view) {
  const page = await browser.newPage({ viewport: { width: 1600, height: 900 } });
  await page.addInitScript(pageHelpers, view);
  await page.goto(url);
  await page.waitForSelector("[data-testid=function-bar]");
  if (view === "table") {
    await page.getByRole("button", { name: "View" }).click();
    await page.getByRole("checkbox", { name: "Table view" }).check();
    await page.keyboard.press("Escape");
  }
  return page;
}

// Pushes a list and waits for the frame that paints its first camera.
function pushList(page, size, round) {
  return page.evaluate(({ size, round }) => {
    const records = window.__records(size, round);
    const start = performance.now();
    const painted = window.__painted(() => window.__firstShown() === "bench-" + round, start);
    window.__bench.emit("SendCameraData", records);
    return painted;
  }, { size, round });
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const num = (x, width, digits = 1) => x.toFixed(digits).padStart(width);

async function listSection() {
  const SIZES = [100, 1000, 5000, 10000];
  const ROUNDS = 15;
  console.log(`\nlist update: SendCameraData to painted frame, ${ROUNDS} lists per size`);
  console.log("view   cameras   median ms   max ms   JS heap MiB");
  for (const view of VIEWS) {
    for (const size of SIZES) {
      const page = await openPage(view);
      for (let w = 1; w <= 3; w++) await pushList(page, size, -w); // warm-up
      const times = [];
      for (let round = 0; round < ROUNDS; round++) times.push(await pushList(page, size, round));
      const client = await page.context().newCDPSession(page);
      await client.send("HeapProfiler.collectGarbage");
      const { usedSize } = await client.send("Runtime.getHeapUsage");
      console.log(`${view.padEnd(6)} ${String(size).padStart(7)}   ${num(median(times), 9)}   ${num(Math.max(...times), 6)}   ${num(usedSize / 1048576, 11)}`);
      await page.close();
    }
  }
}

// Each keystroke: from the key's event to the frame that paints the search
// field's new text and, as the first camera, the first that matches it (the
// same rule as the page's: address, serial number, name or location contain
// the trimmed text).
async function typeMeasured(page, text) {
  const times = [];
  for (let n = 1; n <= text.length; n++) {
    const typed = text.slice(0, n);
    await page.evaluate((typed) => {
      const search = typed.trim();
      const match = window.__list.find(
        (r) => search === "" || [r.IP, r.SerialNumber, r.Name, r.Location].some((field) => field.includes(search)),
      );
      const want = match ? match.Name : "";
      const field = document.querySelector("input[aria-label^='Details']");
      window.__key = new Promise((done) => {
        document.addEventListener(
          "keydown",
          (e) => done(window.__painted(() => field.value === typed && window.__firstShown() === want, e.timeStamp)),
          { capture: true, once: true },
        );
      });
    }, typed);
    await page.keyboard.type(text[n - 1]);
    times.push(await page.evaluate(() => window.__key));
  }
  return times;
}

async function searchSection() {
  const SIZES = [500, 1000, 5000];
  const TEXTS = ["Camera 123", "10.70.2.15"];
  console.log(`\nsearch: keystroke to painted result, ten characters typed ${TEXTS.length} times per size`);
  console.log("view   cameras   median ms   max ms   longest task ms");
  for (const view of VIEWS) {
    for (const size of SIZES) {
      const page = await openPage(view);
      await pushList(page, size, 0);
      await page.evaluate((size) => (window.__list = window.__records(size, 0)), size);
      await page.getByRole("button", { name: "Filter" }).click();
      const field = page.getByRole("textbox", { name: /^Details/ });
      await field.focus();
      await typeMeasured(page, "Hall"); // warm-up
      const times = [];
      let longest = 0;
      for (const text of TEXTS) {
        await field.fill("");
        await page.evaluate(() => window.__painted(() => window.__firstShown() === "bench-0", performance.now()));
        await page.evaluate(() => {
          window.__longest = 0;
          window.__longTasks = new PerformanceObserver((list) => {
            for (const e of list.getEntries()) window.__longest = Math.max(window.__longest, e.duration);
          });
          window.__longTasks.observe({ type: "longtask" });
        });
        times.push(...(await typeMeasured(page, text)));
        longest = Math.max(longest, await page.evaluate(() => (window.__longTasks.disconnect(), window.__longest)));
      }
      console.log(`${view.padEnd(6)} ${String(size).padStart(7)}   ${num(median(times), 9)}   ${num(Math.max(...times), 6)}   ${num(longest, 15, 0)}`);
      await page.close();
    }
  }
}

async function picturesSection() {
  const SIZES = [500, 5000];
  const WARM_MS = 5000;
  const WINDOW_MS = 30000;
  console.log(`\npictures: DownloadAvatar requests in ${WINDOW_MS / 1000} s (after ${WARM_MS / 1000} s), a list every 3 s`);
  console.log("view   cameras   drawn   requests   most under way");
  for (const view of VIEWS) {
    for (const size of SIZES) {
      const page = await openPage(view);
      const result = await page.evaluate(
        ({ size, warm, window: span }) =>
          new Promise((done) => {
            const pictures = window.__bench.pictures;
            let round = 0;
            const push = () => window.__bench.emit("SendCameraData", window.__records(size, round++));
            push();
            const feed = setInterval(push, 3000);
            let from = 0;
            setTimeout(() => {
              from = pictures.requests;
              pictures.mostUnderWay = pictures.underWay;
            }, warm);
            setTimeout(() => {
              clearInterval(feed);
              const drawn = document.querySelectorAll("[data-testid=camera-card], [data-testid=camera-row]").length;
              done({ drawn, requests: pictures.requests - from, mostUnderWay: pictures.mostUnderWay });
            }, warm + span);
          }),
        { size, warm: WARM_MS, window: WINDOW_MS },
      );
      console.log(`${view.padEnd(6)} ${String(size).padStart(7)}   ${String(result.drawn).padStart(5)}   ${String(result.requests).padStart(8)}   ${String(result.mostUnderWay).padStart(14)}`);
      await page.close();
    }
  }
}

const script = join(dist, "assets", "index.js");
const raw = statSync(script).size;
const gz = gzipSync(readFileSync(script), { level: 9 }).length;
console.log(`page bench: script ${(raw / 1024).toFixed(0)} KiB, gzip ${(gz / 1024).toFixed(0)} KiB`);
if (runs("list")) await listSection();
if (runs("search")) await searchSection();
if (runs("pictures")) await picturesSection();
await browser.close();
server.close();
