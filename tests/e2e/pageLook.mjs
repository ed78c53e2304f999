// How the page looks and reads, in German, against the lab's cameras:
// - axe-core's audit of the main screens, menus and dialogs: no violation of
//   impact "serious" or "critical" (each screen's result is printed);
// - the keyboard's ring: every control Tab reaches shows a ring at least
//   2 px wide (text fields their own focused frame);
// - every switch that is on wears the accent colour;
// - small windows: at 800x600 each dialog's buttons stay in view while its
//   content scrolls with a scroll bar that takes room, the IP change's
//   password and its hint after a wrong password are in view, the filter's
//   search and reset too, and the details panel folds while no camera is
//   chosen and narrows beside the cards when one is; at 1280x800 the table
//   fits, its actions and address pencils on screen.
//
//   node pageLook.mjs WEB_PROGRAM SETTINGS.json OUTPUT_DIR
import { join } from "node:path";
import { axeViolations } from "./pageSteps.mjs";
import { startFlow } from "./program.mjs";

const [web, settingsFile, out] = process.argv.slice(2);
const ACCENT = "rgb(0, 123, 134)"; // frontend/src/theme.ts
// Scroll bars as a user's browser draws them (playwright-core hides them).
const flow = await startFlow(web, settingsFile, join(out, "web-pagelook.log"), { ignoreDefaultArgs: ["--hide-scrollbars"] });
const { browser, program } = flow;
// Checks gather their failures, so one run names every fault; a part's
// line says "ok" only when none of its checks failed.
const failures = [];
const check = (ok, message) => {
  if (!ok) failures.push(message);
};
let partStart = 0;
const step = (text) => {
  console.log((failures.length === partStart ? "ok: " : "FAILED: ") + text);
  partStart = failures.length;
};

const card = (page, ip) => page.locator(`[data-testid=camera-card][data-ip="${ip}"]`);
const dialog = (page) => page.getByRole("dialog");

// A page of its own, in German, with the cameras on it. The audit's script
// is laid into the page by the browser; the page's own policy would refuse it.
async function openPage(width, height) {
  const context = await browser.newContext({ viewport: { width, height }, bypassCSP: true });
  // Each check opens a new page; on a busy machine the first load of one
  // took over 30 s.
  context.setDefaultNavigationTimeout(90000);
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error: " + e.message));
  await page.goto(program.url);
  await page.locator("#language-menu-button", { hasText: "DE" }).waitFor();
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=camera-card]").length >= 7, null, { timeout: 30000 });
  return { context, page };
}

async function settle(page) {
  await page.waitForTimeout(400); // menus and dialogs end their transitions
}

// ---- axe-core ---------------------------------------------------------------
const audits = [];
async function audit(page, screen) {
  await settle(page);
  const violations = await axeViolations(page);
  const bad = violations.filter((v) => v.impact === "serious" || v.impact === "critical");
  const others = violations.filter((v) => !bad.includes(v)).map((v) => `${v.id} (${v.impact})`);
  audits.push(`axe ${screen}: ${bad.length} serious or critical` + (others.length ? `; also ${others.join(", ")}` : ""));
  for (const v of bad) failures.push(`axe ${screen}: ${v.id} (${v.impact}) at ${v.nodes.join(" | ")}`);
}

// ---- the keyboard's ring ----------------------------------------------------
// Tabs through `count` stops and names each focused control without a ring.
async function ringless(page, count) {
  const missing = [];
  for (let i = 0; i < count; i++) {
    await page.keyboard.press("Tab");
    const found = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      const name = `${el.tagName.toLowerCase()} "${el.getAttribute("aria-label") ?? el.textContent?.trim().slice(0, 30) ?? ""}"`;
      // A text field shows its own focused frame.
      if (el.matches("input[type=text], input[type=password], input:not([type]), textarea") && el.closest(".Mui-focused")) return { name, ring: true };
      // A check box's or switch's input is invisible: its frame wears the ring.
      for (let node = el, up = 0; node && up < 3; node = node.parentElement, up++) {
        const s = getComputedStyle(node);
        if (s.outlineStyle !== "none" && parseFloat(s.outlineWidth) >= 2 && s.outlineColor !== "rgba(0, 0, 0, 0)") return { name, ring: true };
      }
      return { name, ring: false };
    });
    if (found && !found.ring) missing.push(found.name);
  }
  return [...new Set(missing)];
}

// ---- geometry ---------------------------------------------------------------
async function inView(page, locator, what) {
  const box = await locator.boundingBox();
  const size = page.viewportSize();
  const ok = box !== null && box.x >= 0 && box.y >= 0 && box.x + box.width <= size.width + 0.5 && box.y + box.height <= size.height + 0.5;
  check(ok, `${what} is not in view at ${size.width}x${size.height}: ${JSON.stringify(box)}`);
}

// The dialog's content scrolls with a bar that takes room (not one that only
// shows while scrolling) once it holds more than fits.
async function scrollsVisibly(page, what) {
  const content = dialog(page).last().locator(".MuiDialogContent-root");
  const s = await content.evaluate((el) => ({ over: el.scrollHeight > el.clientHeight + 1, bar: el.offsetWidth - el.clientWidth }));
  check(s.over && s.bar > 0, `${what}: content overflowing ${s.over}, scroll bar ${s.bar} px`);
}

async function accentSwitches(page, scope, what) {
  await settle(page);
  const colours = await scope.locator(".MuiSwitch-switchBase.Mui-checked").evaluateAll((bases) =>
    bases.map((b) => ({ thumb: getComputedStyle(b.querySelector(".MuiSwitch-thumb")).backgroundColor, track: getComputedStyle(b.nextElementSibling).backgroundColor })),
  );
  check(colours.length > 0, `${what}: no switch is on`);
  for (const c of colours) check(c.thumb === ACCENT && c.track === ACCENT, `${what}: a switch that is on shows thumb ${c.thumb}, track ${c.track}`);
}

async function checks() {
  // ---- the screens at a usual size: audit, rings, switches -----------------
  let { context, page } = await openPage(1400, 900);
  await audit(page, "cards");
  const mainRingless = await ringless(page, 25);
  check(mainRingless.length === 0, "controls on the main page without a focus ring: " + mainRingless.join(", "));
  step("main page: every control Tab reaches shows a ring");

  await page.locator("#language-menu-button").click();
  await audit(page, "language menu");
  await page.keyboard.press("Escape");
  await page.locator("#user-menu-button").click();
  await audit(page, "user menu");
  await page.keyboard.press("Escape");

  await page.getByRole("button", { name: "Ansicht" }).click();
  await audit(page, "view menu");
  await page.getByRole("checkbox", { name: "Kameras nach Schnittstellen gruppieren" }).check();
  await page.keyboard.press("Escape");
  await audit(page, "cards grouped");

  await page.getByRole("button", { name: "Filter" }).click();
  await audit(page, "filter menu");
  await page.getByRole("textbox", { name: /Details/ }).fill("no such camera");
  await page.keyboard.press("Escape");
  await audit(page, "empty hint");
  await page.getByRole("button", { name: "Filter" }).click();
  await page.getByRole("button", { name: "Filter zurücksetzen" }).click();
  await page.keyboard.press("Escape");

  await card(page, "10.64.1.10").click({ position: { x: 60, y: 200 } });
  await audit(page, "details panel");
  await page.getByTestId("details-panel").getByRole("button", { name: "IP-Adresse und Netzwerkeinstellungen ändern" }).click();
  await dialog(page).getByTestId("ip-change-input").waitFor();
  await audit(page, "IP change");
  const ipRingless = await ringless(page, 8);
  check(ipRingless.length === 0, "controls in the IP change dialog without a focus ring: " + ipRingless.join(", "));
  await dialog(page).getByRole("switch", { name: "DHCP aktivieren" }).check();
  await accentSwitches(page, dialog(page), "IP change (DHCP)");
  await dialog(page).getByRole("button", { name: "Abbrechen" }).click();
  await dialog(page).waitFor({ state: "detached" });

  await page.getByRole("button", { name: "Kamera hinzufügen" }).click();
  await dialog(page).getByRole("textbox").waitFor();
  await audit(page, "add camera");
  await page.keyboard.press("Escape");
  await dialog(page).waitFor({ state: "detached" });

  // The lost favourite and the camera added by hand may be removed.
  await card(page, "192.168.50.5").getByRole("button", { name: "Entfernen" }).click();
  await dialog(page).waitFor();
  await audit(page, "remove dialog");
  await page.keyboard.press("Escape");
  for (const ip of ["10.64.1.99", "192.168.50.5"]) await page.getByRole("checkbox", { name: `${ip} auswählen` }).check();
  await audit(page, "selection");
  await page.getByRole("button", { name: "Kameras entfernen" }).click();
  await dialog(page).waitFor();
  await audit(page, "remove selected dialog");
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "Alle abwählen" }).click();

  // Cameras whose address may be changed, selected to be given addresses together.
  for (const ip of ["10.64.1.10", "10.64.1.11"]) await page.getByRole("checkbox", { name: `${ip} auswählen` }).check();
  await page.getByRole("button", { name: "Adressen zuweisen" }).click();
  await dialog(page).getByRole("textbox", { name: "Erste Adresse" }).fill("10.64.1.50");
  await dialog(page).getByTestId("batch-preview-camera").nth(1).waitFor();
  await audit(page, "assign addresses");
  const batchRingless = await ringless(page, 12);
  check(batchRingless.length === 0, "controls in the assign addresses dialog without a focus ring: " + batchRingless.join(", "));
  await page.keyboard.press("Escape");
  await dialog(page).waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Alle abwählen" }).click();

  await page.getByRole("button", { name: "Ansicht" }).click();
  await page.getByRole("checkbox", { name: "Tabellenansicht" }).check();
  await page.keyboard.press("Escape");
  await page.getByTestId("camera-table").waitFor();
  await audit(page, "table");
  await page.getByRole("button", { name: "Liste exportieren" }).click();
  const listExport = page.getByRole("dialog", { name: "Liste exportieren" });
  await listExport.getByRole("radio").first().waitFor();
  await audit(page, "list export");
  const listRingless = await ringless(page, 4);
  check(listRingless.length === 0, "controls in the list export without a focus ring: " + listRingless.join(", "));
  await listExport.getByRole("button", { name: "Abbrechen" }).click();
  await listExport.waitFor({ state: "detached" });

  await page.evaluate(async () => {
    await window.velvo.App.OpenBrowser("not an address");
    await window.velvo.App.SendError("UDP-01: Error in UDP dial");
  });
  await page.locator("[data-testid=notice-stack] .MuiAlert-root").nth(1).waitFor();
  await audit(page, "notices");
  // The view is a setting: back to the cards for the pages that follow.
  await page.getByRole("button", { name: "Ansicht" }).click();
  await page.getByRole("checkbox", { name: "Kachelansicht" }).check();
  await page.keyboard.press("Escape");
  await context.close();

  ({ context, page } = await openPage(1400, 900));
  await page.locator("#user-menu-button").click();
  await page.locator("#user-menu-settings").click();
  const settings = page.locator("#settings-dialog");
  await settings.locator("[data-interface]").first().waitFor();
  await audit(page, "settings");
  await accentSwitches(page, settings, "settings (debug log, interfaces)");
  const settingsRingless = await ringless(page, 10);
  check(settingsRingless.length === 0, "controls in the settings without a focus ring: " + settingsRingless.join(", "));
  // The import's question, and its answer to a file it cannot take.
  const importFile = (name, body) => settings.locator('input[type="file"]').setInputFiles({ name, mimeType: "application/json", buffer: Buffer.from(body) });
  await importFile("kameras.json", JSON.stringify({ Version: "1.1.0", Cameras: [] }));
  const question = page.getByRole("dialog", { name: "Kameraliste importieren" });
  await question.waitFor();
  await audit(page, "import question");
  await question.getByRole("button", { name: "Abbrechen" }).click();
  await question.waitFor({ state: "detached" });
  await importFile("paket.json", JSON.stringify({ name: "x" }));
  const problem = page.getByRole("dialog", { name: "Datei kann nicht importiert werden" });
  await problem.waitFor();
  await audit(page, "import problem");
  await problem.getByRole("button", { name: "Schließen" }).last().click();
  await problem.waitFor({ state: "detached" });
  await settings.getByRole("switch", { name: "Erweitertes Fehlerprotokoll aktivieren" }).click();
  await page.getByRole("button", { name: "Zurücksetzen" }).waitFor();
  await audit(page, "restart dialog");
  await page.getByRole("button", { name: "Zurücksetzen" }).click();
  await page.getByRole("button", { name: "Zurücksetzen" }).waitFor({ state: "detached" });
  await settings.press("Escape");
  await settings.waitFor({ state: "detached" });
  await page.keyboard.press("Control+a");
  await page.locator("#about-dialog img").waitFor();
  await audit(page, "about");
  await page.locator("#about-dialog").getByRole("button", { name: "Schließen" }).click();
  await context.close();

  // The firewall decision: the lab has no firewall the program manages, so
  // the page is told the rule is undecided; the hint in the settings shows
  // its switch on.
  context = await browser.newContext({ viewport: { width: 1400, height: 900 }, bypassCSP: true });
  await context.route("**/api/call/GetFirewallRuleApp", (route) =>
    route.fulfill({ contentType: "application/json", body: JSON.stringify({ result: { rule: "FW_NOT_SET", flag: "FW_NOT_DECIDED", system: "linux" } }) }),
  );
  context.setDefaultNavigationTimeout(90000);
  page = await context.newPage();
  await page.goto(program.url);
  await page.locator("#firewall-decision-dialog").waitFor();
  await page.locator("#language-menu-button", { hasText: "DE" }).waitFor();
  await audit(page, "firewall decision");
  await context.close();
  ({ context, page } = await openPage(1400, 900));
  await page.locator("#user-menu-button").click();
  await page.locator("#user-menu-settings").click();
  const hintSwitch = page.locator("#settings-dialog").getByRole("switch", { name: "Hinweise zur Netzwerksicherheit anzeigen" });
  // The switch shows the stored setting, so it turns once the backend has
  // answered (slow under the sanitizers): click, then wait for it.
  const flip = async (on) => {
    await hintSwitch.click();
    await page.waitForFunction(([input, want]) => input.checked === want, [await hintSwitch.elementHandle(), on], { timeout: 20000 });
  };
  await flip(true);
  await accentSwitches(page, hintSwitch.locator("xpath=../.."), "settings (firewall hint)");
  await flip(false);
  await context.close();
  step("every switch that is on wears the accent colour");

  // ---- 800x600 --------------------------------------------------------------
  ({ context, page } = await openPage(800, 600));
  check((await page.getByTestId("details-panel").count()) === 0, "800x600: the empty details panel is shown");
  await card(page, "10.64.1.10").click({ position: { x: 60, y: 200 } });
  const panel = await page.getByTestId("details-panel").boundingBox();
  const cardBox = await card(page, "10.64.1.10").boundingBox();
  check(panel !== null && panel.width <= 200, "800x600: the details panel is " + panel?.width + " px wide");
  const cardsRight = await page.locator("[data-testid=camera-card]").evaluateAll((cards) => Math.max(...cards.map((c) => c.getBoundingClientRect().right)));
  check(panel !== null && cardsRight <= panel.x, `800x600: the cards (to ${cardsRight}) run under the panel (from ${panel?.x})`);
  check(cardBox !== null, "800x600: the chosen card is gone");

  await page.getByTestId("details-panel").getByRole("button", { name: "IP-Adresse und Netzwerkeinstellungen ändern" }).click();
  const ip = dialog(page);
  await ip.getByTestId("ip-change-input").waitFor();
  await settle(page);
  await scrollsVisibly(page, "800x600 IP change");
  await ip.getByLabel("Kamerapasswort eingeben (Benutzerprofil admin)").fill("not-the-password");
  await inView(page, ip.getByLabel("Kamerapasswort eingeben (Benutzerprofil admin)"), "the IP change's password field");
  await ip.getByRole("button", { name: "Ändern", exact: true }).click();
  const hint = ip.locator(".MuiFormHelperText-root.Mui-error").last();
  await page.waitForFunction(() => [...document.querySelectorAll("[role=dialog] .MuiFormHelperText-root.Mui-error")].some((h) => h.textContent.trim() !== ""), null, { timeout: 15000 });
  await settle(page);
  await inView(page, hint, "the IP change's hint after a wrong password");
  for (const name of ["Abbrechen", "Ändern"]) await inView(page, ip.getByRole("button", { name, exact: true }), `the IP change's "${name}"`);
  await ip.getByRole("button", { name: "Abbrechen" }).click();
  await ip.waitFor({ state: "detached" });
  await page.getByTestId("camera-display").click({ position: { x: 5, y: 300 } });

  await page.getByRole("button", { name: "Filter" }).click();
  await settle(page);
  await inView(page, page.getByRole("textbox", { name: /Details/ }), "the filter's search");
  await inView(page, page.getByRole("button", { name: "Filter zurücksetzen" }), "the filter's reset");
  await page.keyboard.press("Escape");

  await page.getByRole("button", { name: "Kamera hinzufügen" }).click();
  await dialog(page).getByRole("textbox").fill("10.99.0.10");
  await inView(page, dialog(page).getByRole("button", { name: "Kamera hinzufügen" }), "the add camera button");
  await page.keyboard.press("Escape");
  await dialog(page).waitFor({ state: "detached" });

  await card(page, "192.168.50.5").getByRole("button", { name: "Entfernen" }).click();
  await settle(page);
  await inView(page, dialog(page).getByRole("button", { name: "Entfernen" }), "the remove dialog's button");
  await page.keyboard.press("Escape");
  await dialog(page).waitFor({ state: "detached" });

  await page.getByRole("checkbox", { name: "10.64.1.10 auswählen" }).check();
  await page.getByRole("button", { name: "Adressen zuweisen" }).click();
  await dialog(page).getByRole("textbox", { name: "Erste Adresse" }).fill("10.64.1.50");
  await dialog(page).getByTestId("batch-preview-camera").waitFor();
  await settle(page);
  await inView(page, dialog(page).getByRole("button", { name: /^Starten/ }), "the assign addresses' start button");
  await page.keyboard.press("Escape");
  await dialog(page).waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Alle abwählen" }).click();

  await page.locator("#user-menu-button").click();
  await page.locator("#user-menu-settings").click();
  const small = page.locator("#settings-dialog");
  await small.locator("[data-interface]").first().waitFor();
  await settle(page);
  await scrollsVisibly(page, "800x600 settings");
  await inView(page, small.getByRole("button", { name: "Schließen" }), "the settings' close button");
  const lastSwitch = small.locator("[data-interface]").last().getByRole("switch");
  await lastSwitch.scrollIntoViewIfNeeded();
  await inView(page, lastSwitch, "the last interface's switch, scrolled to");
  await small.press("Escape");
  await small.waitFor({ state: "detached" });
  await page.keyboard.press("Control+a");
  await page.locator("#about-dialog img").waitFor();
  await settle(page);
  await inView(page, page.locator("#about-dialog").getByRole("button", { name: "Schließen" }), "the about dialog's close button");
  await context.close();
  step("800x600: dialogs' buttons (assigning addresses too), the password and its hint, the filter's search and reset in view; the panel folds and narrows");

  // ---- 1280x800: the table fits ------------------------------------------
  ({ context, page } = await openPage(1280, 800));
  await page.getByRole("button", { name: "Ansicht" }).click();
  await page.getByRole("checkbox", { name: "Tabellenansicht" }).check();
  await page.keyboard.press("Escape");
  await page.getByTestId("camera-table").waitFor();
  await settle(page);
  const display = await page.getByTestId("camera-display").evaluate((el) => ({ scroll: el.scrollWidth, client: el.clientWidth }));
  check(display.scroll <= display.client, `1280x800: the table (${display.scroll} px) is wider than its display (${display.client} px)`);
  const rows = page.locator("[data-testid=camera-row]");
  for (let i = 0; i < (await rows.count()); i++) {
    const row = rows.nth(i);
    const buttons = [
      ...(await row.locator("td").last().getByRole("button").all()).map((b) => [b, "action"]),
      ...(await row.getByRole("button", { name: /IP-Adresse und Netzwerkeinstellungen ändern/ }).all()).map((b) => [b, "address pencil"]),
    ];
    for (const [button, what] of buttons) {
      await inView(page, button, `row ${i}'s ${what}`);
      // Whole, not cut off by its cell.
      const cut = await button.evaluate((el) => {
        const cell = el.closest("td").getBoundingClientRect();
        const icon = (el.querySelector("svg, img") ?? el).getBoundingClientRect();
        return icon.left < cell.left || icon.right > cell.right;
      });
      check(!cut, `row ${i}'s ${what} is cut off by its cell`);
    }
  }
  await context.close();
  step("1280x800: the table fits, its actions and pencils on screen");

}

await flow.run(async () => {
  try {
    await checks();
  } finally {
    console.log(audits.join("\n"));
    if (failures.length) console.error("failed checks:\n  " + failures.join("\n  "));
  }
  if (failures.length) throw new Error(failures.length + " checks failed");
}, "page look: PASS");
