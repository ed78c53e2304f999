// Drives the page served by browser mode in Debian's Chromium: the runtime
// script finds the HTTP transport, takes the token from the address, lists
// the cameras that arrive as events, and a refused call rejects its Promise.
//
//   node browserMode.mjs URL SCREENSHOT.png EXPECTED_CAMERAS
import { chromium } from "playwright-core";

const [url, screenshot, expected] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const fail = async (message) => {
  console.error("FAIL: " + message);
  await browser.close();
  process.exit(1);
};
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 420 } });
  await page.goto(url);
  await page.waitForFunction((n) => document.querySelectorAll("#cameras tr").length === n, Number(expected),
                             { timeout: 20000 });
  if (page.url().includes("token=")) await fail("the token stays in the address bar");
  const rejected = await page.evaluate(() => window.velvo.App.SetLanguage().then(() => "resolved", (e) => String(e)));
  if (rejected !== "received 0 arguments to method 'SetLanguage', expected 1") await fail("refused call: " + rejected);
  const settings = JSON.parse(await page.evaluate(() => window.velvo.App.GetSettings()));
  if (settings.Version !== "1.1.0") await fail("GetSettings: " + JSON.stringify(settings));
  await page.screenshot({ path: screenshot });
  console.log("browser mode: " + expected + " cameras listed, calls and events work");
} catch (e) {
  await fail(e.message);
}
await browser.close();
