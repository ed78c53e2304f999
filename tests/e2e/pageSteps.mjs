// Steps on the page that several browser checks take: a camera's card, the
// IP change dialog opened from it (the page in English), a download saved,
// axe-core's audit.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// axe-core's violations on the page as it stands: id, impact and the first
// three places of each. The page's context must bypass its policy
// (bypassCSP), since the audit's script is injected.
export async function axeViolations(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: axeSource });
  return page.evaluate(async () => {
    // eslint-disable-next-line no-undef
    const result = await axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.slice(0, 3).map((n) => n.target.join(" ")),
    }));
  });
}

export const card = (page, ip) => page.locator(`[data-testid=camera-card][data-ip="${ip}"]`);

export const waitForCard = (page, ip, timeout = 30000) =>
  page.waitForFunction((a) => document.querySelector(`[data-testid=camera-card][data-ip="${a}"]`) !== null, ip, { timeout });

// With the mouse, or from the keyboard: the focused card opens its details
// and hands the focus to the panel, whose next stop is the pencil. Resolves
// to the dialog.
export async function openIpChange(page, ip, byKeyboard = false) {
  const panel = page.getByTestId("details-panel");
  if (byKeyboard) {
    await card(page, ip).focus();
    await page.keyboard.press("Enter");
    await panel.getByText(ip, { exact: true }).waitFor();
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
  } else {
    await card(page, ip).click({ position: { x: 60, y: 200 } });
    await panel.getByText(ip, { exact: true }).waitFor();
    await panel.getByRole("button", { name: "Change IP address and network settings" }).click();
  }
  const dialog = page.getByRole("dialog");
  await dialog.getByText("Change network settings").waitFor();
  return dialog;
}

// Gives the camera at `ip` the address `to` with `password` through its IP
// change dialog (English) and waits for the dialog's answer. Resolves to the
// dialog and the success text it shows.
export async function changeAddress(page, ip, to, password, timeout) {
  const dialog = await openIpChange(page, ip);
  await dialog.getByRole("textbox", { name: "IP address", exact: true }).fill(to);
  await dialog.getByLabel("Enter camera password (admin user profile)").fill(password);
  await dialog.getByRole("button", { name: "Change", exact: true }).click();
  await dialog.getByTestId("ip-change-success").waitFor({ timeout });
  return { dialog, said: await dialog.getByTestId("ip-change-success").textContent() };
}

// Saves what the click starts downloading into `out` and returns its name and text.
export async function saveDownload(page, click, out) {
  const [file] = await Promise.all([page.waitForEvent("download", { timeout: 15000 }), click()]);
  const path = join(out, "download-" + file.suggestedFilename());
  await file.saveAs(path);
  return { name: file.suggestedFilename(), path, text: readFileSync(path, "utf8") };
}
