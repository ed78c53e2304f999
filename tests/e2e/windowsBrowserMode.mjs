// Browser mode of the Windows build (velvo-device-manager-web.exe) under
// wine, in Debian's Chromium, beside the lab's simulated cameras: they are
// listed as cards; one camera's address is changed with the right password
// and the dialog says so; the list is exported as a download; the settings
// file is the one in the wine prefix's per-user folder (local application
// data), and Ctrl+C (wine's SIGINT) ends the program cleanly. Then the
// Windows command line lists the stored cameras and finds them by a scan.
//
//   node windowsBrowserMode.mjs WINEPREFIX PROGRAM.exe SETTINGS.json OUTPUT_DIR
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { userInfo } from "node:os";
import { parse } from "csv-parse/sync";
import { dirname, join } from "node:path";
import { changeAddress, saveDownload, waitForCard } from "./pageSteps.mjs";
import { launchChromium, readSettings, startProgram } from "./program.mjs";

const [prefix, exe, settingsFile, out] = process.argv.slice(2);
const PASSWORD = "secret"; // lab/cameras-*.json
const simulated = ["a", "b"].flatMap((link) =>
  JSON.parse(readFileSync(join(dirname(settingsFile), `cameras-${link}.json`), "utf8")).cameras.map((c) => c.ip));
const SIMULATED = simulated.length;
const FROM_SETTINGS = 2;
const started = Date.now();
const seconds = () => ((Date.now() - started) / 1000).toFixed(1);

// The per-user folder as the program sees it: %LOCALAPPDATA%.
const home = join(prefix, "drive_c", "users", userInfo().username, "AppData", "Local");
rmSync(join(home, "VelvoVavi"), { recursive: true, force: true });
mkdirSync(join(home, "VelvoVavi"), { recursive: true });
copyFileSync(settingsFile, join(home, "VelvoVavi", "DeviceManagerSettings.json"));

const env = { ...process.env, WINEPREFIX: prefix, WINEDEBUG: "-all", WINEDLLOVERRIDES: "mscoree,mshtml=" };
for (const name of ["XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY"]) delete env[name];
const launch = { command: "wine", args: [exe], env, stopSignal: "SIGINT", startSeconds: 120 };

const browser = await launchChromium();
const program = await startProgram(launch, home, join(out, "web-windows.log"));
const step = (text) => console.log(`ok (${seconds()} s): ${text}`);
console.log(`ok (${seconds()} s): the program under wine listens at ${program.url.replace(/#.*/, "")}`);
const fail = async (message) => {
  console.error("FAIL: " + message);
  await browser.close();
  await program.stop();
  process.exit(1);
};

try {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, acceptDownloads: true });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error: " + e.message));
  const response = await page.goto(program.url);
  if (!(response.headers()["content-security-policy"] ?? "").includes("script-src 'self'")) {
    await fail("no script policy on the page");
  }
  await page.locator("#language-menu-button", { hasText: "DE" }).waitFor();
  await page.locator("#language-menu-button").click();
  await page.locator("#language-button-en").click();
  await page
    .waitForFunction((n) => document.querySelectorAll("[data-testid=camera-card]").length === n,
                     SIMULATED + FROM_SETTINGS, { timeout: 90000 })
    .catch(async () => {
      const ips = await page.locator("[data-testid=camera-card]").evaluateAll((cs) => cs.map((c) => c.dataset.ip));
      await fail(`expected ${SIMULATED + FROM_SETTINGS} cards, saw ${ips.length}: ${ips.join(", ")}`);
    });
  const shown = await page.locator("[data-testid=camera-card]").evaluateAll((cs) => cs.map((c) => c.dataset.ip));
  const found = shown.filter((ip) => simulated.includes(ip)).sort();
  if (found.length !== SIMULATED) await fail("simulated cameras missing: " + simulated.filter((ip) => !found.includes(ip)));
  step(`${shown.length} cameras as cards, ${found.length} of them found by discovery under wine (${found.join(", ")})`);

  // The right password: the camera takes the new address.
  const { dialog, said } = await changeAddress(page, "10.64.1.10", "10.64.1.30", PASSWORD, 20000);
  if (said !== "The changes are being processed. The update may take up to one minute.") await fail("success text: " + said);
  await dialog.getByRole("button", { name: "Close" }).last().click();
  await waitForCard(page, "10.64.1.30", 60000);
  step("IP change with the right password: the dialog says so, the camera answers at 10.64.1.30");

  // Export: the settings dialog's button, a browser download.
  await page.keyboard.press("Control+,");
  const settingsDialog = page.locator("#settings-dialog");
  await settingsDialog.waitFor();
  const exported = await saveDownload(page, () => settingsDialog.getByRole("button", { name: "Export", exact: true }).click(), out);
  const file = JSON.parse(exported.text);
  if (exported.name !== "VelvoVaviDeviceManagerSettings.json" || !file.Cameras?.some((c) => c.IP === "10.64.1.30")) {
    await fail(`export: ${exported.name} without the moved camera`);
  }
  step(`export downloads ${exported.name} with ${file.Cameras.length} cameras`);
  await context.close();
} catch (e) {
  await fail(e.stack ?? String(e));
}

// Ctrl+C: the run ends with status 0 and the settings are flushed to the
// prefix's per-user folder (the language chosen on the page, the moved camera).
const code = await program.stop();
const stored = readSettings(home);
if (code !== 0) await fail("Ctrl+C ended the program with " + code);
if (stored.Language !== "en" || !stored.Cameras.some((c) => c.IP === "10.64.1.30" && c.SerialNumber === "VV100010")) {
  await fail("the settings file in the prefix's per-user folder lacks the run's changes");
}
step(`Ctrl+C ends the program (status 0); ${join("drive_c", "users", userInfo().username, "AppData", "Local", "VelvoVavi", "DeviceManagerSettings.json")} holds the run's changes`);
await browser.close();

// The Windows command line on the same settings: list reads the stored list
// without the network, scan finds the simulated cameras (the moved one at its
// new address), as CSV with the English export's header.
const cli = (...args) =>
  execFileSync("wine", [join(dirname(exe), "velvo-device-manager-cli.exe"), ...args], { env, timeout: 120000 }).toString();
const listed = JSON.parse(cli("list", "--format", "json"));
if (listed.length !== stored.Cameras.length || !listed.some((c) => c.IP === "10.64.1.30" && c.SerialNumber === "VV100010")) {
  await fail(`the command line's list: ${listed.map((c) => c.IP)} against the stored ${stored.Cameras.map((c) => c.IP)}`);
}
step(`velvo-device-manager-cli.exe list: the ${listed.length} stored cameras`);
const csv = cli("scan", "--seconds", "6", "--format", "csv");
const [header, ...rows] = parse(csv, { bom: true });
const wanted = simulated.map((ip) => (ip === "10.64.1.10" ? "10.64.1.30" : ip));
const scanned = rows.map((r) => r[4]);
if (!csv.startsWith("\uFEFF") || header.slice(0, 3).join("|") !== "Name|Model|Serial number" ||
    wanted.some((ip) => !scanned.includes(ip))) {
  await fail(`the command line's scan found ${scanned}, wanted ${wanted}`);
}
step(`velvo-device-manager-cli.exe scan: ${scanned.length} cameras as CSV (${scanned.join(", ")})`);
console.log(`windows browser mode: every check passed in ${seconds()} s`);
// The wine services the program's start brought up hold its output pipes open.
process.exit(0);
