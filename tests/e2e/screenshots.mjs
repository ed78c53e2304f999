// Pictures of the page's main screens in both languages, from browser mode
// beside the lab's simulated cameras (make screenshots).
//
//   node screenshots.mjs WEB_PROGRAM SETTINGS.json OUTPUT_DIR
import { join } from "node:path";
import { dataFolder, launchChromium, startProgram } from "./program.mjs";

const [web, settingsFile, out] = process.argv.slice(2);
const home = dataFolder(settingsFile);
const browser = await launchChromium();
const program = await startProgram(web, home, join(out, "web.log"));
const shots = [];

async function shoot(page, name) {
  await page.waitForTimeout(500); // menus and dialogs finish their transitions
  const path = join(out, name + ".png");
  await page.screenshot({ path });
  shots.push(path);
}

async function closeMenus(page) {
  await page.keyboard.press("Escape");
  await page.waitForTimeout(300);
}

const texts = {
  de: { change: "IP-Adresse und Netzwerkeinstellungen ändern", cancel: "Abbrechen", close: "Schließen", add: "Kamera hinzufügen",
        addAnyway: "Trotzdem hinzufügen", added: "Kamera wurde hinzugefügt" },
  en: { change: "Change IP address and network settings", cancel: "Cancel", close: "Close", add: "Add camera",
        addAnyway: "Add anyway", added: "Camera added" },
};

// The details panel, the IP change dialog's three contents and the add
// camera assistant's five screens. Real outcomes where the lab gives them
// (the routed camera is added, an address where nothing answers is not
// found); the others as the backend would send them.
async function dialogShots(page, lang) {
  const x = texts[lang];
  const dialog = page.getByRole("dialog");
  const closeDialog = async () => {
    await dialog.getByRole("button", { name: x.close }).last().click();
    await dialog.waitFor({ state: "detached" });
  };
  await page.locator('[data-testid=camera-card][data-ip="10.64.2.20"]').click({ position: { x: 60, y: 200 } });
  await shoot(page, `details-panel-${lang}`);
  await page.getByTestId("details-panel").getByRole("button", { name: x.change }).click();
  await dialog.getByRole("textbox").first().fill("10.64.7.20");
  await dialog.locator("input[type=password]").fill("secret");
  await shoot(page, `ip-change-input-${lang}`);
  await page.evaluate(() => window.velvo.App.SendError("U-IP-03: IP change done"));
  await dialog.getByTestId("ip-change-success").waitFor();
  await shoot(page, `ip-change-success-${lang}`);
  await closeDialog();

  const add = (address) => async () => {
    await page.getByRole("button", { name: x.add }).click();
    await dialog.getByRole("textbox").fill(address);
  };
  const send = (text) => page.evaluate((t) => window.velvo.App.SendError(t), text);
  // The entry, and what the lab answers: de adds the routed camera, en the
  // address where nothing answers ("add anyway").
  await add(lang === "de" ? "10.99.0.10" : "10.99.0.77")();
  await shoot(page, `add-camera-${lang}`);
  await dialog.getByRole("button", { name: x.add }).click();
  if (lang === "de") {
    await dialog.getByText(x.added).waitFor({ timeout: 15000 });
    await shoot(page, `add-camera-success-${lang}`);
    await closeDialog();
    await add("10.99.0.77")();
    await dialog.getByRole("button", { name: x.add }).click();
    await dialog.getByTestId("assistant-add_non_reachable_cam").waitFor({ timeout: 15000 });
    await shoot(page, `add-camera-not-reachable-${lang}`);
    await dialog.getByRole("button", { name: x.close }).first().click();
  } else {
    await dialog.getByTestId("assistant-add_non_reachable_cam").waitFor({ timeout: 15000 });
    await shoot(page, `add-camera-not-reachable-${lang}`);
    await dialog.getByRole("button", { name: x.addAnyway }).click();
    await dialog.getByText(x.added).waitFor({ timeout: 15000 });
    await shoot(page, `add-camera-success-${lang}`);
    await closeDialog();
  }
  await dialog.waitFor({ state: "detached" });
  await add("10.99.0.50")();
  await send("U-AC-01: User adds custom camera which is already found!");
  await dialog.getByTestId("assistant-add_found_cam").waitFor();
  await shoot(page, `add-camera-found-${lang}`);
  await closeDialog();
  await add("10.99.0.51")();
  await send("U-AC-04: User adds camera but technical error!");
  await dialog.getByTestId("assistant-add_camera_error").waitFor();
  await shoot(page, `add-camera-error-${lang}`);
  await closeDialog();

  // The camera added by hand, reachable: its address is changed elsewhere.
  const routed = page.locator('[data-testid=camera-card][data-ip="10.99.0.10"]');
  await routed.waitFor({ timeout: 20000 });
  await routed.click({ position: { x: 60, y: 200 } });
  await page.getByTestId("details-panel").getByRole("button", { name: x.change }).click();
  await dialog.getByTestId("ip-change-custom").waitFor();
  await shoot(page, `ip-change-custom-${lang}`);
  await closeDialog();
  // A click beside the cards closes the details.
  await page.getByTestId("camera-display").click({ position: { x: 5, y: 5 } });
}

try {
  for (const lang of ["de", "en"]) {
    const context = await browser.newContext({ viewport: { width: 1400, height: 860 } });
    // A new page may take a minute and more to load on a busy machine.
    context.setDefaultNavigationTimeout(90000);
    let page = await context.newPage();
    await page.goto(program.url);
    await page.locator("#language-menu-button").waitFor();
    await page.locator("#language-menu-button").click();
    await page.locator(`#language-button-${lang}`).click();
    await page.locator("#language-menu-button", { hasText: lang.toUpperCase() }).waitFor();
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=camera-card]").length >= 9, null, {
      timeout: 30000,
    });
    // Two cameras answer at 10.64.1.10 (lab_scan_up): both marked.
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=conflict-badge]").length === 2, null, { timeout: 30000 });
    const view = lang === "de" ? "Ansicht" : "View";
    const filter = "Filter";
    await shoot(page, `cards-${lang}`);
    await page.locator('[data-testid=camera-card][data-ip="10.64.1.10"]').first().click({ position: { x: 60, y: 200 } });
    await page.getByTestId("conflict-hint").waitFor();
    await shoot(page, `conflict-${lang}`);
    await page.getByTestId("camera-display").click({ position: { x: 5, y: 5 } });
    await page.locator("#language-menu-button").click();
    await shoot(page, `language-menu-${lang}`);
    await closeMenus(page);

    await page.getByRole("button", { name: view }).click();
    await page.getByRole("checkbox", { name: lang === "de" ? "Kameras nach Schnittstellen gruppieren" : "Group cameras by interface" }).check();
    await shoot(page, `view-menu-${lang}`);
    await closeMenus(page);
    await shoot(page, `cards-grouped-${lang}`);

    await page.getByRole("button", { name: filter }).click();
    await shoot(page, `filter-menu-${lang}`);
    await page.getByRole("textbox", { name: /Details/ }).fill("no such camera");
    await closeMenus(page);
    await shoot(page, `empty-hint-${lang}`);
    await page.getByRole("button", { name: filter }).click();
    await page.getByRole("button", { name: lang === "de" ? "Filter zurücksetzen" : "Resetting the filters" }).click();
    await closeMenus(page);

    // Two unreachable cameras selected for removal.
    for (const ip of ["10.64.1.99", "192.168.50.5"]) await page.getByRole("checkbox", { name: lang === "de" ? `${ip} auswählen` : `Select ${ip}` }).check();
    await shoot(page, `selection-${lang}`);
    await page.getByRole("button", { name: lang === "de" ? "Kameras entfernen" : "Remove cameras" }).click();
    await shoot(page, `remove-dialog-${lang}`);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: lang === "de" ? "Alle abwählen" : "Deselect all" }).click();

    // Three cameras given addresses from a range: the plan's preview (not
    // the two at 10.64.1.10, whose check boxes share their address's name).
    for (const ip of ["10.64.1.11", "10.64.1.12", "10.64.1.13"])
      await page.getByRole("checkbox", { name: lang === "de" ? `${ip} auswählen` : `Select ${ip}` }).check();
    await page.getByRole("button", { name: lang === "de" ? "Adressen zuweisen" : "Assign addresses" }).click();
    await page.getByRole("dialog").getByRole("textbox", { name: lang === "de" ? "Erste Adresse" : "First address" }).fill("10.64.1.14");
    await page.getByRole("dialog").getByTestId("batch-preview-camera").nth(2).waitFor();
    await page.getByRole("dialog").getByTestId("batch-preview-skipped").first().waitFor();
    await page.getByRole("dialog").getByText(/^(Prüfe|Checking)/).waitFor({ state: "detached" });
    await shoot(page, `assign-addresses-${lang}`);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: lang === "de" ? "Alle abwählen" : "Deselect all" }).click();

    await dialogShots(page, lang);

    await page.getByRole("button", { name: view }).click();
    await page.getByRole("checkbox", { name: lang === "de" ? "Tabellenansicht" : "Table view" }).check();
    await closeMenus(page);
    await page.locator("th[data-column=status]").click();
    await shoot(page, `table-${lang}`);
    const exportList = lang === "de" ? "Liste exportieren" : "Export list";
    await page.getByRole("button", { name: exportList }).click();
    await page.getByRole("dialog", { name: exportList }).waitFor();
    await shoot(page, `list-export-${lang}`);
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: exportList }).waitFor({ state: "detached" });

    // Notices as the backend sends them: a success, a refused address, a
    // failure of the program's own, and one without a known code.
    await page.evaluate(async () => {
      const app = window.velvo.App;
      await app.RefreshInterfaceConfigs();
      await app.OpenBrowser("not an address");
      await app.SendError("UDP-01: Error in UDP dial");
      await app.SendError("ST-04: Settings can not be written");
    });
    await page.locator("[data-testid=notice-stack] .MuiAlert-root").nth(3).waitFor();
    await shoot(page, `notices-${lang}`);

    // Back to cards for the next language.
    await page.getByRole("button", { name: view }).click();
    await page.getByRole("checkbox", { name: lang === "de" ? "Kachelansicht" : "Tile view" }).check();
    await closeMenus(page);

    await context.close();

    // The user menu, the settings with the restart question, the about
    // dialog: on a fresh page, without the notices above.
    const dialogs = await browser.newContext({ viewport: { width: 1400, height: 860 } });
    dialogs.setDefaultNavigationTimeout(90000);
    page = await dialogs.newPage();
    await page.goto(program.url);
    await page.locator("#language-menu-button", { hasText: lang.toUpperCase() }).waitFor();
    await page.locator("[data-testid=camera-card]").first().waitFor();
    await page.locator("#user-menu-button").click();
    await shoot(page, `user-menu-${lang}`);
    await page.locator("#user-menu-settings").click();
    const settings = page.locator("#settings-dialog");
    await settings.locator("[data-interface]").first().waitFor();
    await shoot(page, `settings-${lang}`);
    await settings.getByRole("switch", { name: lang === "de" ? "Erweitertes Fehlerprotokoll aktivieren" : "Enable extended error log" }).click();
    await shoot(page, `restart-dialog-${lang}`);
    await page.getByRole("button", { name: lang === "de" ? "Zurücksetzen" : "Reset" }).click();
    await page.getByRole("dialog", { name: lang === "de" ? "Anwendung beenden" : "Quit application" }).waitFor({ state: "detached" });
    // The networks to scan, the routed one being scanned (stored by the first language's run).
    const scan = settings.getByRole("region", { name: lang === "de" ? "Zu durchsuchende Netze" : "Networks to scan" });
    if ((await scan.getByText("Depot: 10.98.0.0/24").count()) === 0) {
      await scan.getByRole("textbox", { name: "Name (optional)" }).fill("Depot");
      await scan.getByRole("textbox", { name: lang === "de" ? "Bereich" : "Range" }).fill("10.98.0.0/24");
      await scan.getByRole("button", { name: lang === "de" ? "Hinzufügen" : "Add" }).click();
      await scan.getByText("Depot: 10.98.0.0/24").waitFor();
    }
    await scan.getByRole("button", { name: lang === "de" ? "Jetzt durchsuchen 10.98.0.0/24" : "Scan now 10.98.0.0/24" }).click();
    await scan.getByRole("progressbar").waitFor();
    await scan.getByRole("button", { name: lang === "de" ? "Suche abbrechen" : "Cancel scan" }).scrollIntoViewIfNeeded();
    await shoot(page, `scan-ranges-${lang}`);
    await scan.getByRole("progressbar").waitFor({ state: "detached", timeout: 60000 });
    await settings.press("Escape");
    await settings.waitFor({ state: "detached" });
    await page.keyboard.press("Control+a");
    await page.locator("#about-dialog img").waitFor();
    await shoot(page, `about-${lang}`);
    await page.locator("#about-dialog").getByRole("button", { name: lang === "de" ? "Schließen" : "Close" }).click();
    await dialogs.close();

    // The firewall decision and the restart request it leads to. The lab has
    // no firewall the program could manage, so the page is told otherwise:
    // an undecided rule of this (Linux) system, and a rule request that goes
    // nowhere.
    const undecided = await browser.newContext({ viewport: { width: 1400, height: 860 } });
    await undecided.route("**/api/call/GetFirewallRuleApp", (route) =>
      route.fulfill({ contentType: "application/json", body: JSON.stringify({ result: { rule: "FW_NOT_SET", flag: "FW_NOT_DECIDED", system: "linux" } }) }),
    );
    await undecided.route("**/api/call/AddFirewallRuleApp", (route) =>
      route.fulfill({ contentType: "application/json", body: JSON.stringify({ result: null }) }),
    );
    undecided.setDefaultNavigationTimeout(90000);
    const fw = await undecided.newPage();
    await fw.goto(program.url);
    await fw.locator("#firewall-decision-dialog").waitFor();
    await fw.locator("#language-menu-button", { hasText: lang.toUpperCase() }).waitFor();
    await shoot(fw, `firewall-decision-${lang}`);
    await fw.locator("#firewall-decision-dialog").getByRole("button", { name: lang === "de" ? "Regel setzen" : "Set rule", exact: true }).click();
    await fw.locator("#close-app-dialog").waitFor();
    await shoot(fw, `firewall-restart-${lang}`);
    await undecided.close();
  }
  console.log(shots.map((s) => "screenshot: " + s).join("\n"));
} catch (e) {
  console.error("FAIL: " + (e.stack ?? e));
  await browser.close();
  await program.stop();
  process.exit(1);
}
await browser.close();
await program.stop();
