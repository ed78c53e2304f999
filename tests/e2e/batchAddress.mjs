// "Assign addresses" in browser mode against COUNT simulated cameras on one
// factory address (run-batch-address.sh builds their link, with a host
// holding 10.65.0.12): the batch gives each camera its own address, skips
// the held one, finds each camera again at its new address, and reports
// every one "Done"; a second batch with a wrong password stops after the
// first camera and changes nothing. With "bench", one batch and its time.
//
//   node batchAddress.mjs WEB_PROGRAM SETTINGS.json OUTPUT_DIR COUNT [check|bench]
import { join } from "node:path";
import { parse } from "csv-parse/sync";
import { saveDownload } from "./pageSteps.mjs";
import { startFlow } from "./program.mjs";

const [web, settingsFile, out, countText, mode = "check"] = process.argv.slice(2);
const count = Number(countText);
const FACTORY = "10.65.0.90";
const HELD = "10.65.0.12";
const flow = await startFlow(web, settingsFile, join(out, "web-batch.log"));
const { browser, program, step } = flow;

// The cameras' addresses as the backend feeds them to the page (the table
// draws only the rows in view).
const addresses = (page) => page.evaluate(async () => (await window.velvo.App.GetCameraData()).map((c) => c.IP).sort());
async function waitForAddresses(page, wanted, timeout) {
  const until = Date.now() + timeout;
  for (;;) {
    const now = await addresses(page);
    if (wanted(now)) return now;
    if (Date.now() > until) throw new Error("addresses: " + now.join(" "));
    await page.waitForTimeout(500);
  }
}

// Selects every camera shown (all of them are the batch's) and opens the dialog.
async function openBatch(page) {
  const boxes = page.getByRole("checkbox", { name: /^Select 10\.65\.0\./ });
  await boxes.first().check();
  await page.getByRole("button", { name: "Select all", exact: true }).click();
  await page.getByTestId("selected-count").getByText(`${count} selected`).waitFor();
  await page.getByRole("button", { name: "Assign addresses" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByText(`Assign addresses (${count} cameras)`).waitFor();
  return dialog;
}

async function runBatch(dialog, first, password) {
  await dialog.getByRole("textbox", { name: "First address" }).fill(first);
  await dialog.getByLabel("Enter camera password (admin user profile)").fill(password);
  const start = dialog.getByRole("button", { name: /^Start/ });
  await start.waitFor();
  await dialog.page().waitForFunction(() => {
    const b = [...document.querySelectorAll("[role=dialog] button")].find((e) => e.textContent.startsWith("Start"));
    return b && !b.disabled;
  }, null, { timeout: 60000 });
  const began = Date.now();
  await start.click();
  await dialog.getByTestId("batch-summary").waitFor({ timeout: count * 40000 });
  return { seconds: (Date.now() - began) / 1000, summary: await dialog.getByTestId("batch-summary").textContent() };
}

await flow.run(async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error: " + e.message));
  await page.goto(program.url);
  await waitForAddresses(page, (list) => list.length === count && list.every((ip) => ip === FACTORY), 60000);
  step(`${count} cameras listed on the factory address ${FACTORY}`);

  let dialog = await openBatch(page);
  if (mode === "bench") {
    const { seconds, summary } = await runBatch(dialog, "10.65.0.10", "secret");
    console.log(`batch of ${count} cameras, changed and verified: ${seconds.toFixed(1)} s (${summary})`);
    return;
  }
  await dialog.getByRole("textbox", { name: "First address" }).fill("10.65.0.10");
  const skipped = dialog.getByTestId("batch-preview-skipped").filter({ hasText: HELD });
  await skipped.getByText("Skipped: a device on the network answers at this address").waitFor({ timeout: 30000 });
  step(`the preview skips ${HELD}, which a host on the link holds`);

  const { summary } = await runBatch(dialog, "10.65.0.10", "secret");
  if (!summary.includes(`Done: ${count}, not verified: 0, failed: 0, skipped: 0`)) throw new Error("summary: " + summary);
  const report = await saveDownload(page, () => dialog.getByRole("button", { name: "Save report" }).click(), out);
  const rows = parse(report.text.replace(/^\uFEFF/, ""), { columns: true });
  const given = rows.map((r) => r["New address"]);
  if (rows.length !== count || rows.some((r) => r.State !== "Done" || r["Current address"] !== FACTORY))
    throw new Error("report: " + report.text);
  if (new Set(given).size !== count || given.includes(HELD)) throw new Error("addresses given: " + given.join(" "));
  step(`the report lists ${count} cameras "Done" on ${count} distinct addresses, ${HELD} not among them`);
  await dialog.getByRole("button", { name: "Close" }).last().click();
  const sorted = [...given].sort();
  await waitForAddresses(page, (list) => list.join() === sorted.join(), 30000);
  step("the list shows every camera at its new address");

  // A typo: the first camera refuses, no other is asked.
  dialog = await openBatch(page);
  const second = await runBatch(dialog, "10.65.0.100", "secrets");
  if (!second.summary.includes(`Done: 0, not verified: 0, failed: 1, skipped: ${count - 1}`)) throw new Error("summary: " + second.summary);
  await dialog.getByText("Failed: wrong password (all stopped)").waitFor();
  await dialog.getByRole("button", { name: "Close" }).last().click();
  // Two search intervals later, every camera still answers where the first batch put it.
  await page.waitForTimeout(5000);
  const after = await addresses(page);
  if (after.join() !== sorted.join()) throw new Error("cameras moved after a wrong password: " + after.join(" "));
  step("a wrong password stops the batch after the first camera; no camera changes");
}, "PASS: assigning addresses in a batch");
