// How long the page takes from a SendCameraData arrival to the next painted
// frame, for lists of 100, 1,000 and 5,000 cameras, in Debian's Chromium; and
// the page's JS heap after the list. The built page (frontend/dist) is served
// from loopback with a stand-in runtime (fakeRuntime.js).
//
//   node pageBench.mjs DIST_DIR
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { readFileSync, statSync } from "node:fs";
import { extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const require = createRequire(join(here, "../../tests/e2e/package.json"));
const { chromium } = require("playwright-core");

const dist = resolve(process.argv[2] ?? join(here, "../../frontend/dist"));
const SIZES = [100, 1000, 5000];
const ROUNDS = 15;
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

// In the page: push a list, wait until the first camera shows this round's
// name, then for the frame that paints it.
async function measure(page, size, round) {
  return page.evaluate(
    ({ size, round }) => {
      const records = [];
      const now = Date.now();
      const states = ["RUNTIME", "RUNTIME", "RUNTIME", "WRONG_SUBNET", "RUNTIME"];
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
      const want = "bench-" + round;
      const shown = () => {
        const first = document.querySelector("[data-testid=camera-name], [data-testid=camera-row] td:nth-child(5)");
        return first && first.textContent === want;
      };
      return new Promise((done) => {
        const observer = new MutationObserver(() => {
          if (!shown()) return;
          observer.disconnect();
          requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
        });
        observer.observe(document.getElementById("root"), { subtree: true, childList: true, characterData: true });
        const start = performance.now();
        window.__bench.emit("SendCameraData", records);
      });
    },
    { size, round },
  );
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const script = join(dist, "assets", "index.js");
const raw = statSync(script).size;
const { gzipSync } = await import("node:zlib");
const gz = gzipSync(readFileSync(script), { level: 9 }).length;
console.log(`page bench: script ${(raw / 1024).toFixed(0)} KiB, gzip ${(gz / 1024).toFixed(0)} KiB; ${ROUNDS} lists per size`);
console.log("view   cameras   median ms   max ms   JS heap MiB");
for (const view of ["card", "table"]) {
  for (const size of SIZES) {
    const page = await browser.newPage({ viewport: { width: 1600, height: 900 } });
    await page.addInitScript((v) => localStorage.setItem("i18nextLng", "en") || (window.__view = v), view);
    await page.goto(url);
    await page.waitForSelector("[data-testid=function-bar]");
    if (view === "table") {
      await page.getByRole("button", { name: "View" }).click();
      await page.getByRole("checkbox", { name: "Table view" }).check();
      await page.keyboard.press("Escape");
    }
    for (let w = 1; w <= 3; w++) await measure(page, size, -w); // warm-up
    const times = [];
    for (let round = 0; round < ROUNDS; round++) times.push(await measure(page, size, round));
    const client = await page.context().newCDPSession(page);
    await client.send("HeapProfiler.collectGarbage");
    const { usedSize } = await client.send("Runtime.getHeapUsage");
    console.log(
      `${view.padEnd(6)} ${String(size).padStart(7)}   ${median(times).toFixed(1).padStart(9)}   ${Math.max(...times)
        .toFixed(1)
        .padStart(6)}   ${(usedSize / 1048576).toFixed(1).padStart(11)}`,
    );
    await page.close();
  }
}
await browser.close();
server.close();
