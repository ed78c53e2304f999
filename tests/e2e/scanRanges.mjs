// Cameras beyond the broadcast domain and address conflicts, in browser mode
// beside the lab with its scan parts (lab.sh, lab_scan_up):
// - two cameras answering the search with one address (10.64.1.10) are both
//   marked, each naming the other, on the cards and in the table, and the
//   details panel suggests the IP change;
// - no camera of the routed network 10.98.0.0/24 is listed before its scan;
//   the network is added in the settings ("Networks to scan") and scanned:
//   the progress shows, the scan ends having found exactly the network's three
//   cameras, which are listed and stay listed (and answering) over the next
//   passes, stored as hand-added cameras, with no record for a silent address;
// - a second scan is cancelled from the dialog and says so;
// - axe-core finds nothing serious on the cards, the table and the dialog.
//
//   node scanRanges.mjs WEB_PROGRAM SETTINGS.json OUTPUT_DIR
import { join } from "node:path";
import { axeViolations, card, waitForCard } from "./pageSteps.mjs";
import { readSettings, startFlow } from "./program.mjs";

const [web, settingsFile, out] = process.argv.slice(2);
const flow = await startFlow(web, settingsFile, join(out, "web-scan.log"));
const { home, browser, program, fail, step } = flow;
const SCANNED = ["10.98.0.20", "10.98.0.77", "10.98.0.201"]; // lab/cameras-scan.json

async function audit(page, screen) {
  await page.waitForTimeout(400); // transitions end
  const bad = (await axeViolations(page)).filter((v) => v.impact === "serious" || v.impact === "critical");
  if (bad.length > 0) await fail(`axe ${screen}: ` + bad.map((v) => `${v.id} at ${v.nodes.join(" | ")}`).join("; "));
}

await flow.run(async () => {
  // The audit's script is injected, which the page's policy would stop.
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, bypassCSP: true });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error: " + e.message));
  await page.goto(program.url);
  await page.locator("#language-menu-button", { hasText: "DE" }).waitFor();
  await page.locator("#language-menu-button").click();
  await page.locator("#language-button-en").click();

  // ---- the conflict ---------------------------------------------------------
  const twins = card(page, "10.64.1.10");
  await page.waitForFunction(() => document.querySelectorAll('[data-testid=camera-card][data-ip="10.64.1.10"]').length === 2, null, {
    timeout: 30000,
  });
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=conflict-badge]").length === 2, null, { timeout: 15000 });
  const badges = (await page.getByTestId("conflict-badge").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")))).sort();
  const expected = [
    "IP conflict: Same IP address as Entrance north (VV100010)",
    "IP conflict: Same IP address as Spare dome (VV100510)",
  ];
  if (JSON.stringify(badges) !== JSON.stringify(expected)) await fail("conflict badges: " + JSON.stringify(badges));
  if ((await page.locator("[data-testid=camera-card]:not([data-ip='10.64.1.10']) [data-testid=conflict-badge]").count()) !== 0)
    await fail("a camera without a conflict is marked");
  await twins.first().click({ position: { x: 60, y: 200 } });
  const hint = page.getByTestId("details-panel").getByTestId("conflict-hint");
  await hint.waitFor();
  if (!/^Another camera answers at this address too: .+\. Give one of them a free address/.test(await hint.textContent()))
    await fail("details hint: " + (await hint.textContent()));
  await audit(page, "cards with a conflict");
  step("two cameras at 10.64.1.10: both marked on their cards, each naming the other, and the details suggest the IP change");

  if ((await page.locator('[data-testid=camera-card][data-ip^="10.98."]').count()) !== 0) await fail("a routed camera is listed before the scan");

  // ---- the scan -------------------------------------------------------------
  await page.locator("#user-menu-button").click();
  await page.locator("#user-menu-settings").click();
  const settings = page.locator("#settings-dialog");
  const section = settings.getByRole("region", { name: "Networks to scan" });
  await section.getByRole("textbox", { name: "Name (optional)" }).fill("Depot");
  await section.getByRole("textbox", { name: "Range" }).fill("10.98.0.0/24");
  await section.getByRole("textbox", { name: "Range" }).press("Enter");
  await section.getByText("Depot: 10.98.0.0/24").waitFor();
  await section.getByRole("button", { name: "Scan now 10.98.0.0/24" }).click();
  await section.getByRole("progressbar").waitFor({ timeout: 5000 });
  await section.getByText(/addresses asked, \d+ cameras found, about \d+ s left/).waitFor();
  await section.getByText("Scan finished: 3 cameras found at 254 addresses.").waitFor({ timeout: 60000 });
  await audit(page, "settings with a range scanned");
  step("10.98.0.0/24 added and scanned from the settings: the progress shows, 3 cameras found at 254 addresses");

  // A second scan, cancelled.
  await section.getByRole("button", { name: "Scan all" }).click();
  await section.getByRole("button", { name: "Cancel scan" }).click();
  await section.getByText(/^Scan cancelled after \d+ of 254 addresses/).waitFor({ timeout: 5000 });
  await settings.press("Escape");
  await settings.waitFor({ state: "detached" });
  step("a second scan cancelled from the dialog");

  for (const ip of SCANNED) await waitForCard(page, ip, 15000);
  const routed = async () => page.locator('[data-testid=camera-card][data-ip^="10.98."]').evaluateAll((els) => els.map((e) => e.dataset.ip).sort());
  if (JSON.stringify(await routed()) !== JSON.stringify([...SCANNED].sort())) await fail("routed cards: " + JSON.stringify(await routed()));
  // Past the age at which the page calls a camera unreachable, over several passes.
  await page.waitForTimeout(20000);
  const states = await page
    .locator('[data-testid=camera-card][data-ip^="10.98."]')
    .evaluateAll((els) => els.map((e) => [...e.classList].find((c) => c.startsWith("camera-color-"))));
  if (states.length !== 3 || states.some((s) => s !== "camera-color-RUNTIME")) await fail("after 20 s the routed cameras show " + JSON.stringify(states));
  const stored = readSettings(home).Cameras.filter((c) => c.IP.startsWith("10.98."));
  if (stored.length !== 3 || stored.some((c) => !c.CustomCamera || c.SerialNumber.startsWith("SN-")))
    await fail("stored routed cameras: " + JSON.stringify(stored));
  if (JSON.stringify(readSettings(home).ScanRanges) !== JSON.stringify([{ Name: "Depot", Range: "10.98.0.0/24" }]))
    await fail("stored ranges: " + JSON.stringify(readSettings(home).ScanRanges));
  step("exactly the three cameras of 10.98.0.0/24 listed, still answering after 20 s, stored as hand-added, the range stored");

  // ---- the table ------------------------------------------------------------
  await page.getByRole("button", { name: "View" }).click();
  await page.getByRole("checkbox", { name: /Table view/ }).click();
  await page.keyboard.press("Escape");
  await page.locator("[data-testid=camera-row]").first().waitFor();
  const rowBadges = await page.locator('[data-testid=camera-row][data-ip="10.64.1.10"] [data-testid=conflict-badge]').count();
  if (rowBadges !== 2) await fail(`conflict badges in the table: ${rowBadges}`);
  await audit(page, "table with a conflict");
  step("both rows of 10.64.1.10 marked in the table");
}, "PASS: scan ranges and address conflicts");
