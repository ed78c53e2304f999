// The settings and about dialogs in browser mode, in Debian's Chromium, beside
// simulated cameras: Control+A opens the about dialog without selecting text,
// and its licence download holds the page's packages and the C/C++ libraries;
// an interface turned off and on again is stored, and refreshing the list is
// confirmed (M-01) by a notice that leaves the open dialog's controls
// uncovered; the exported file arrives as a download and, changed, goes back
// in through the file chooser once the user has seen what it replaces (M-02);
// exported at once afterwards, the file holds the imported camera; a file
// that is no camera list is named as such and imports nothing.
//
//   node settingsFlows.mjs WEB_PROGRAM SETTINGS.json OUTPUT_DIR
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { saveDownload } from "./pageSteps.mjs";
import { readSettings, startFlow } from "./program.mjs";

const [web, settingsFile, out] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const flow = await startFlow(web, settingsFile, join(out, "web-settings.log"));
const { home, browser, program, fail, step } = flow;
const until = async (what, test, ms = 10000) => {
  for (let waited = 0; !test(); waited += 100) {
    if (waited > ms) await fail("timed out: " + what);
    await new Promise((r) => setTimeout(r, 100));
  }
};

const download = (page, click) => saveDownload(page, click, out);

await flow.run(async () => {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, acceptDownloads: true });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error: " + e.message));
  await page.goto(program.url);
  await page.locator("[data-testid=camera-card]").first().waitFor({ timeout: 60000 });

  // Control+A: the about dialog, and no text selected.
  await page.locator("body").click({ position: { x: 700, y: 600 } });
  await page.keyboard.press("Control+a");
  const about = page.locator("#about-dialog");
  await about.waitFor();
  const selected = await page.evaluate(() => String(window.getSelection()));
  if (selected !== "") await fail("Control+A selected text: " + selected.slice(0, 80));
  const version = await about.getByTestId("about-version").textContent();
  const expected = readFileSync(join(here, "../../VERSION"), "utf8").trim();
  if (version !== `Version: ${expected}`) await fail("about dialog version: " + version);
  step("Control+A opens the about dialog without selecting text (" + version + ")");

  const licences = await download(page, () => about.getByRole("button", { name: "Lizenzen herunterladen" }).click());
  if (licences.name !== "VelvoVaviDeviceManagerLicenses.txt") await fail("licence file name: " + licences.name);
  const bundled = JSON.parse(readFileSync(join(here, "../../frontend/dist/licenses.json"), "utf8"));
  const missing = bundled.filter((p) => !licences.text.includes(`\n${p.name} ${p.version}\n${p.license}\n`));
  if (bundled.length < 20 || missing.length) await fail("licences lack " + missing.map((p) => p.name).join(", "));
  for (const library of ["nlohmann/json", "cpp-httplib", "libcurl", "OpenSSL", "zlib", "WebKitGTK", "GTK"]) {
    if (!licences.text.includes(`\n${library} `)) await fail("licences lack " + library);
  }
  step(`licence download: ${bundled.length} page packages and the C/C++ libraries`);
  await about.getByRole("button", { name: "Schließen" }).click();
  await about.waitFor({ state: "detached" });

  // Control+",": the settings; the second link's interface off and on.
  await page.keyboard.press("Control+,");
  const settings = page.locator("#settings-dialog");
  await settings.waitFor();
  const row = settings.locator('[data-interface="10.64.2.1"]');
  await row.waitFor({ timeout: 20000 });
  const enabled = () => readSettings(home).Interfaces?.["10.64.2.1"]?.Enabled;
  const toggle = row.getByRole("switch");
  await toggle.click();
  await until("interface stored as off", () => enabled() === false);
  await toggle.click();
  await until("interface stored as on", () => enabled() === true);
  // In a small window (1024 x 600) the notice's place at the top right
  // overlaps the dialog, which then fills the window's height.
  await page.setViewportSize({ width: 1024, height: 600 });
  await settings.getByRole("button", { name: "Schnittstellen aktualisieren" }).click();
  await page.getByText("Liste aktualisiert").waitFor({ timeout: 15000 });
  step("an interface turned off and on is stored; refreshing the list says M-01");

  // The notice came while the dialog was open. Where a control of the dialog
  // and the notice's place overlap (the content scrolled until some do), a
  // click there still reaches the control.
  const under = await settings.evaluate((dialog) => {
    const notices = document.querySelector("[data-testid=notice-stack]").getBoundingClientRect();
    const paper = dialog.querySelector(".MuiDialog-paper");
    const content = dialog.querySelector(".MuiDialogContent-root");
    // The middle of the part of the control that lies where the notices are, if any.
    // A switch's input is drawn by its parent.
    const drawn = (control) => (control.type === "checkbox" ? control.parentElement : control);
    const overlap = (control) => {
      const box = drawn(control).getBoundingClientRect();
      const left = Math.max(box.left, notices.left), right = Math.min(box.right, notices.right);
      const top = Math.max(box.top, notices.top), bottom = Math.min(box.bottom, notices.bottom);
      return right - left > 2 && bottom - top > 2 ? [(left + right) / 2, (top + bottom) / 2] : null;
    };
    for (let top = 0; top <= content.scrollHeight; top += 10) {
      content.scrollTop = top;
      const found = [...paper.querySelectorAll("button, input")].flatMap((c) => {
        const at = overlap(c);
        return at ? [{ name: (c.getAttribute("aria-label") ?? c.textContent).split(":")[0], reached: drawn(c).contains(document.elementFromPoint(...at)) }] : [];
      });
      if (found.length) return found;
    }
    return `notices ${[notices.left, notices.top, notices.right, notices.bottom].map(Math.round)}`;
  });
  if (typeof under === "string") await fail("no control of the dialog lies where the notice is, so the check would prove nothing: " + under);
  const covered = under.filter((c) => !c.reached).map((c) => c.name);
  if (covered.length) await fail("a notice covers the dialog's controls: " + covered.join(", "));
  await page.setViewportSize({ width: 1400, height: 900 });
  step(`the notice leaves the open settings dialog's controls where it is drawn uncovered: ${under.map((c) => c.name).join(", ")}`);

  // Export: a browser download with Version and Cameras only.
  const exported = await download(page, () => settings.getByRole("button", { name: "Exportieren" }).click());
  const file = JSON.parse(exported.text);
  if (exported.name !== "VelvoVaviDeviceManagerSettings.json" || Object.keys(file).join() !== "Version,Cameras") {
    await fail(`export: ${exported.name} with ${Object.keys(file)}`);
  }
  step(`export downloads ${exported.name} with ${file.Cameras.length} cameras`);

  // Import it back through the file chooser, with one hand-added camera more.
  const extra = { ...file.Cameras[0], ID: "imported-1", SerialNumber: "VVIMPORT1", IP: "10.64.9.9",
                  Name: "Imported", CustomCamera: true, Favorite: false };
  file.Cameras.push(extra);
  const changed = join(out, "import.json");
  writeFileSync(changed, JSON.stringify(file));
  const choose = async (path) => {
    const [chooser] = await Promise.all([
      page.waitForEvent("filechooser"),
      settings.getByRole("button", { name: "Importieren" }).click(),
    ]);
    await chooser.setFiles(path);
  };
  await choose(changed);
  const question = page.locator("#import-question-dialog");
  await question.waitFor();
  const counts = [await question.getByTestId("import-file-cameras").textContent(),
                  await question.getByTestId("import-replaced-cameras").textContent()];
  const stored = readSettings(home).Cameras.length;
  if (counts[0] !== `Kameras in der Datei import.json: ${file.Cameras.length}` ||
      counts[1] !== `Kameras in der aktuellen Liste, die ersetzt werden: ${stored}`) {
    await fail(`the import question says ${counts} (file ${file.Cameras.length}, stored ${stored})`);
  }
  await question.getByRole("button", { name: "Importieren" }).click();
  await page.getByText("Einstellungen wurden importiert").waitFor({ timeout: 15000 });
  await until("imported camera stored", () => readSettings(home).Cameras.some((c) => c.SerialNumber === "VVIMPORT1"));
  step(`import asks first (${counts.join("; ")}), then says M-02 and stores the imported camera`);

  // Exported at once: the list as it is now, not the page's last read.
  const again = JSON.parse((await download(page, () => settings.getByRole("button", { name: "Exportieren" }).click())).text);
  if (!again.Cameras.some((c) => c.SerialNumber === "VVIMPORT1")) await fail("the export right after the import lacks the imported camera");
  step(`an export right after the import holds the imported camera (${again.Cameras.length} cameras)`);

  // A JSON file that is no camera list: named, and nothing imported.
  const other = join(out, "package.json");
  writeFileSync(other, JSON.stringify({ name: "something else", version: "1.0.0" }));
  await choose(other);
  const problem = page.locator("#import-problem-dialog");
  await problem.getByText("package.json ist eine JSON-Datei, enthält aber keine Kameraliste").waitFor();
  await problem.getByRole("button", { name: "Schließen" }).last().click();
  await problem.waitFor({ state: "detached" });
  if (!readSettings(home).Cameras.some((c) => c.SerialNumber === "VVIMPORT1")) await fail("a refused file changed the camera list");
  step("a JSON file without a camera list is named as such and imports nothing");
}, "settings flows: every check passed");
