// The page's dialogs against simulated cameras, in browser mode: an IP change
// with the right password (the camera moves, the dialog says so), wrong
// passwords up to the camera's block with its seconds counting down and
// "change" disabled meanwhile (this one reached by keyboard alone); a camera
// on a routed network added by its address (sent with Enter), and an
// unreachable one added anyway.
//
//   node dialogs.mjs WEB_PROGRAM SETTINGS.json OUTPUT_DIR
import { join } from "node:path";
import { card, changeAddress, openIpChange, waitForCard } from "./pageSteps.mjs";
import { readSettings, startFlow } from "./program.mjs";

const [web, settingsFile, out] = process.argv.slice(2);
const PASSWORD = "secret"; // lab/cameras-*.json
const flow = await startFlow(web, settingsFile, join(out, "web-dialogs.log"));
const { home, browser, program, fail, step } = flow;

await flow.run(async () => {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error: " + e.message));
  await page.goto(program.url);
  await page.locator("#language-menu-button", { hasText: "DE" }).waitFor();
  await page.locator("#language-menu-button").click();
  await page.locator("#language-button-en").click();
  await waitForCard(page, "10.64.2.21");
  // Every outcome the backend sends, as the page hears it.
  await page.evaluate(() => {
    window.__outcomes = [];
    window.velvo.runtime.EventsOn("SendError", (text) => window.__outcomes.push(text));
  });
  const outcomes = (code) => page.evaluate((c) => window.__outcomes.filter((t) => t.startsWith("Error: " + c)).length, code);
  const waitOutcomes = (code, n) =>
    page.waitForFunction(([c, k]) => window.__outcomes.filter((t) => t.startsWith("Error: " + c)).length >= k, [code, n], {
      timeout: 15000,
    });

  // The pictures come from the cameras' web servers.
  await card(page, "10.64.2.21").locator("img[data-testid=camera-picture]").waitFor({ timeout: 20000 });
  const src = await card(page, "10.64.2.21").locator("img[data-testid=camera-picture]").getAttribute("src");
  if (!src.startsWith("data:image/png;base64,iVBORw0KGgo")) await fail("the picture is not a PNG data address: " + src.slice(0, 40));
  step("a camera's picture shown as PNG");

  // The right password: the camera takes the new address.
  let { dialog, said: text } = await changeAddress(page, "10.64.2.21", "10.64.2.31", PASSWORD, 15000);
  if (text !== "The changes are being processed. The update may take up to one minute.") await fail("success text: " + text);
  // The password is nowhere but in the call.
  const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + location.href);
  if (stored.includes(PASSWORD)) await fail("the password reached the page's storage or address");
  await dialog.getByRole("button", { name: "Close" }).last().click();
  await waitForCard(page, "10.64.2.31");
  step("IP change with the right password: the dialog shows success, the camera answers at 10.64.2.31");

  // Wrong passwords until the camera blocks (three attempts in the lab).
  dialog = await openIpChange(page, "10.64.2.20", true);
  await dialog.getByLabel("Enter camera password (admin user profile)").fill("not-the-password");
  const change = dialog.getByRole("button", { name: "Change", exact: true });
  for (let i = 1; i <= 3; i++) {
    await change.click();
    await waitOutcomes("U-IP-02", i);
  }
  await dialog.getByText("Incorrect password").waitFor();
  step("a wrong password: " + (await outcomes("U-IP-02")) + " times \"Incorrect password\"");
  await change.click();
  await waitOutcomes("U-IP-05", 1);
  const blocked = dialog.getByText(/^Too many failed attempts\. Password entry is disabled for \d+ s\.$/);
  await blocked.waitFor();
  const shown = async () => Number(/for (\d+) s/.exec(await blocked.textContent())[1]);
  const seconds = await shown();
  // The block's own text from the backend holds the number it counts down from.
  const message = await page.evaluate(() => window.__outcomes.find((t) => t.startsWith("Error: U-IP-05")));
  const sent = Number(/retry in (\d+) s/.exec(message)?.[1]);
  if (!(sent > 200 && sent <= 300 && seconds <= sent && seconds >= sent - 5)) await fail(`block seconds: ${seconds} shown, message ${message}`);
  if (!(await change.isDisabled())) await fail("change is enabled while the camera blocks");
  await page.waitForFunction((s) => /for (\d+) s/.exec(document.querySelector("[role=dialog]").textContent)?.[1] < s, seconds, { timeout: 5000 });
  const later = await shown();
  await dialog.getByRole("button", { name: "Cancel" }).click();
  step(`blocked after three wrong passwords: ${sent} s sent, counting down (${seconds}, then ${later}), change disabled`);
  // No outcome of the dialog became a notice.
  if ((await page.getByTestId("notice-stack").count()) !== 0) await fail("an IP change outcome became a notice");

  // A camera on the routed network, by its address.
  await page.getByRole("button", { name: "Add camera" }).click();
  dialog = page.getByRole("dialog");
  await dialog.getByRole("textbox").fill("10.99.0.10");
  await dialog.getByRole("textbox").press("Enter");
  await dialog.getByText("Camera added").waitFor({ timeout: 15000 });
  await dialog.getByRole("button", { name: "Close" }).last().click();
  await waitForCard(page, "10.99.0.10");
  if ((await card(page, "10.99.0.10").getByText("Branch office").count()) !== 1) await fail("the routed camera's name is missing");
  const routed = readSettings(home).Cameras.find((c) => c.IP === "10.99.0.10");
  if (!routed?.CustomCamera || !routed.Favorite) await fail("the routed camera is not stored as custom favourite");
  step("a camera on a routed network added by address: Branch office");

  // An address where nothing answers: added anyway, shown as unreachable.
  await page.getByRole("button", { name: "Add camera" }).click();
  dialog = page.getByRole("dialog");
  await dialog.getByRole("textbox").fill("10.99.0.77");
  await dialog.getByRole("button", { name: "Add camera" }).click();
  await dialog.getByText("The camera with the IP address 10.99.0.77 is not responding.").waitFor({ timeout: 15000 });
  await dialog.getByRole("button", { name: "Add anyway" }).click();
  await dialog.getByText("Camera added").waitFor({ timeout: 15000 });
  await dialog.getByRole("button", { name: "Close" }).last().click();
  await waitForCard(page, "10.99.0.77");
  await card(page, "10.99.0.77").locator("[data-state=NOT_FOUND]").waitFor({ timeout: 15000 });
  step("an unreachable address added anyway, shown as unreachable");
  await page.screenshot({ path: join(out, "dialogs.png") });
}, "dialogs: every check passed");
