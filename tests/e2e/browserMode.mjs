// The page in browser mode, in Debian's Chromium, beside simulated cameras:
// the first view lists them as cards (one named like markup, shown as text);
// the table sorts by status and the list exported as CSV holds its rows in
// its order; the search finds part of an address; a
// favourite and the English language outlast a restart of the program.
//
//   node browserMode.mjs WEB_PROGRAM SETTINGS.json OUTPUT_DIR
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { parse } from "csv-parse/sync";
import { readSettings, startFlow, startProgram } from "./program.mjs";

const [web, settingsFile, out] = process.argv.slice(2);
const SIMULATED = 7; // lab/cameras-a.json and -b.json
const FROM_SETTINGS = 2; // a favourite that is gone, a hand-added camera that never answered
const log = join(out, "web.log");
const flow = await startFlow(web, settingsFile, log);
const { home, browser, fail, step } = flow;

async function openPage(url) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, acceptDownloads: true });
  const page = await context.newPage();
  page.on("dialog", (d) => fail("a script ran and opened a dialog: " + d.message()));
  page.on("pageerror", (e) => console.error("page error: " + e.message));
  const response = await page.goto(url);
  return { page, context, response };
}

const cards = (page) => page.locator("[data-testid=camera-card]");
const rows = (page) => page.locator("[data-testid=camera-row]");

await flow.run(async () => {
  let { page, context, response } = await openPage(flow.program.url);
  const policy = response.headers()["content-security-policy"] ?? "";
  if (!policy.includes("script-src 'self'")) await fail("no script policy on the page: " + policy);
  // Discovery runs every 2 s (the lab's settings); on a busy machine an
  // answer may miss a round or two.
  await page
    .waitForFunction((n) => document.querySelectorAll("[data-testid=camera-card]").length === n,
                     SIMULATED + FROM_SETTINGS, { timeout: 60000 })
    .catch(async () => {
      const names = await cards(page).evaluateAll((cs) => cs.map((c) => c.dataset.ip));
      await fail(`expected ${SIMULATED + FROM_SETTINGS} cards, saw ${names.length}: ${names.join(", ")}`);
    });
  step(`${SIMULATED + FROM_SETTINGS} cameras as cards (${SIMULATED} simulated, ${FROM_SETTINGS} from the settings)`);
  if (page.url().includes("token=")) await fail("the token stays in the address bar");
  const rejected = await page.evaluate(() => window.velvo.App.SetLanguage().then(() => "resolved", (e) => String(e)));
  if (rejected !== "received 0 arguments to method 'SetLanguage', expected 1") await fail("refused call: " + rejected);

  // The policy holds: a script the page did not ship does not run.
  const injected = await page.evaluate(async () => {
    const s = document.createElement("script");
    s.textContent = "window.__injected = true";
    document.body.appendChild(s);
    await new Promise((r) => setTimeout(r, 100));
    return window.__injected === true;
  });
  if (injected) await fail("an inline script ran despite the policy");
  const markup = cards(page).filter({ hasText: "<img src=x onerror=alert(1)>" });
  if ((await markup.count()) !== 1) await fail("the camera named like markup is not shown as text");
  if ((await page.locator("img[src=x]").count()) !== 0) await fail("a camera's name became an element");
  if ((await page.getByText("<b>Lab</b>").count()) !== 0 && (await page.locator("b", { hasText: "Lab" }).count()) !== 0) {
    await fail("a camera's location became markup");
  }
  step("a name with markup shows as text, and the policy stops injected script");

  // Favourite: the loading bay camera.
  const bay = cards(page).filter({ hasText: "Loading bay" });
  await bay.getByRole("button", { name: "Als Favorit markieren" }).click();
  // The star turns on at once; a list the feed sent before the backend
  // stored the mark may show it off again for a moment, the next one on.
  await bay.locator("button[aria-pressed=true]").waitFor({ timeout: 10000 });
  const stored = () => readSettings(home).Cameras.some((c) => c.SerialNumber === "VV100011" && c.Favorite === true);
  for (let i = 0; i < 50 && !stored(); i++) await new Promise((r) => setTimeout(r, 100));
  if (!stored()) await fail("the favourite was not stored");
  step("a favourite marked on its card, and stored");

  // Table view, sorted by status: the first click puts RUNTIME first.
  await page.getByRole("button", { name: "Ansicht" }).click();
  await page.getByRole("checkbox", { name: "Tabellenansicht" }).check();
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=camera-row]").length > 0);
  await page.locator("th[data-column=status]").click();
  const states = await rows(page).evaluateAll((trs) => trs.map((tr) => tr.className.replace(/^tr-/, "")));
  const order = { ERROR: 0, NOT_FOUND: 1, WRONG_SUBNET: 2, SERVICE: 3, RUNTIME: 4 };
  const sorted = [...states].sort((a, b) => order[b] - order[a]);
  if (states[0] !== "RUNTIME" || JSON.stringify(states) !== JSON.stringify(sorted) || !states.includes("SERVICE") ||
      !states.includes("NOT_FOUND")) {
    await fail("status sort: " + states.join(","));
  }
  step("table sorted by status: " + states.join(","));

  // The list as shown, downloaded as CSV and read by a CSV parser: the
  // table's rows in the table's order, German headers and ';'.
  await page.getByRole("button", { name: "Liste exportieren" }).click();
  const exporting = page.getByRole("dialog", { name: "Liste exportieren" });
  await exporting.getByRole("radio", { name: /angezeigten Kameras/ }).check();
  const [download] = await Promise.all([
    page.waitForEvent("download", { timeout: 15000 }),
    exporting.getByRole("button", { name: "Exportieren", exact: true }).click(),
  ]);
  const csvPath = join(out, "download-" + download.suggestedFilename());
  await download.saveAs(csvPath);
  const bytes = readFileSync(csvPath);
  if (bytes.subarray(0, 3).toString("hex") !== "efbbbf") await fail("the CSV file has no byte-order mark");
  const [header, ...csvRows] = parse(bytes, { bom: true, delimiter: ";" });
  const shownIps = await rows(page).evaluateAll((trs) => trs.map((tr) => tr.dataset.ip));
  if (header.slice(0, 3).join("|") !== "Name|Modell|Seriennummer" ||
      JSON.stringify(csvRows.map((r) => r[4])) !== JSON.stringify(shownIps)) {
    await fail(`CSV ${download.suggestedFilename()}: ${header} / ${csvRows.map((r) => r[4])} against the table's ${shownIps}`);
  }
  step(`the list exported as shown: ${download.suggestedFilename()}, ${csvRows.length} rows in the table's order`);

  // Search by part of an address: the second link's cameras only.
  await page.getByRole("button", { name: "Filter" }).click();
  await page.getByRole("textbox", { name: /Details/ }).fill(" 64.2. ");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=camera-row]").length === 2);
  const found = await rows(page).evaluateAll((trs) => trs.map((tr) => tr.dataset.ip).sort());
  if (JSON.stringify(found) !== JSON.stringify(["10.64.2.20", "10.64.2.21"])) await fail("search: " + found);
  step("search by part of an address: " + found.join(", "));

  // English, then a restart of the program and a browser without the page's storage.
  await page.locator("#language-menu-button", { hasText: "DE" }).click();
  await page.locator("#language-button-en").click();
  await page.locator("#language-menu-button", { hasText: "EN" }).waitFor();
  for (let i = 0; i < 50 && readSettings(home).Language !== "en"; i++) await new Promise((r) => setTimeout(r, 100));
  if (readSettings(home).Language !== "en") await fail("the language was not stored");
  await context.close();
  await flow.program.stop();
  flow.program = await startProgram(web, home, log);
  ({ page, context } = await openPage(flow.program.url));
  await page.locator("#language-menu-button", { hasText: "EN" }).waitFor({ timeout: 20000 });
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=camera-row]").length > 5, null, { timeout: 30000 });
  const bayRow = rows(page).filter({ hasText: "Loading bay" });
  if ((await bayRow.getByRole("button", { name: "Mark as favorite" }).getAttribute("aria-pressed")) !== "true") {
    await fail("the favourite was lost in the restart");
  }
  if ((await page.locator("th[data-column=name]").textContent()) !== "Name" ||
      (await page.locator("th[data-column=location]").textContent()) !== "Installation location") {
    await fail("the table is not in English after the restart");
  }
  step("after a restart: English, the table view and the favourite are kept");
  await page.screenshot({ path: join(out, "browser-mode.png") });
}, "browser mode: every check passed");
