// The IP change dialog in the program's own window: opened with the mouse
// (xdotool, at places the page gives), then read in the page itself through
// WebKit's remote inspector (inspector.mjs).
//
//   node --experimental-websocket ipChangeDialog.mjs INSPECTOR_HOST:PORT WINDOW_X WINDOW_Y
import { execFileSync } from "node:child_process";
import { connectPage, fail } from "./inspector.mjs";

const [inspector, windowX, windowY] = process.argv.slice(2);
const { evaluate, waitFor, click, close } = await connectPage(inspector, windowX, windowY);

await click("[data-testid=camera-card] [data-testid=camera-name]", "a camera card");
const ip = await waitFor(
  `document.querySelector("[data-testid=details-panel] [data-testid=details-value]:nth-of-type(1)") &&
   document.querySelectorAll("[data-testid=details-panel] [data-testid=details-value]")[2]?.textContent`,
  "the details panel",
);
console.log("details panel shows camera " + ip);
await click("[data-testid=details-panel] button", "the pencil button");
const dialog = await waitFor(
  `(() => { const d = document.querySelector("[role=dialog]"); if (!d) return null;
     const pw = d.querySelector("input[type=password]");
     const change = [...d.querySelectorAll("button")].find((b) => /^(Ändern|Change)$/.test(b.textContent));
     return { title: d.querySelector("h2")?.textContent, address: d.querySelector("input[type=text]")?.value,
              password: pw ? pw.value : null, changeDisabled: change?.disabled,
              sections: [...d.querySelectorAll(".MuiDivider-wrapper")].map((e) => e.textContent) }; })()`,
  "the IP change dialog",
);
console.log("dialog: " + JSON.stringify(dialog));
// The title line names the camera after the dialog's own title.
if (!/^(Netzwerkeinstellungen ändern|Change network settings) – \S/.test(dialog.title)) fail("title " + dialog.title);
if (dialog.address !== ip) fail(`the address field holds ${dialog.address}, not the camera's ${ip}`);
if (dialog.password !== "" || dialog.changeDisabled !== true) fail("the dialog does not start with an empty password and change disabled");
if (dialog.sections.length !== 3) fail("sections: " + dialog.sections);

// Typed into the real window: the password enables "change", the DHCP
// switch hides the address rows.
await click("[role=dialog] input[type=password]", "the password field");
execFileSync("xdotool", ["type", "--delay", "20", "pw"]);
await waitFor(
  `[...document.querySelectorAll("[role=dialog] button")].some((b) => /^(Ändern|Change)$/.test(b.textContent) && !b.disabled)`,
  "change to be enabled by the password",
);
await click("[role=dialog] input[role=switch]", "the DHCP switch");
await waitFor(`document.querySelectorAll("[role=dialog] input[type=text]").length === 0`, "DHCP to hide the address rows");
// Cancel closes it, and the password goes with it.
await click("[role=dialog] .MuiDialogActions-root button", "cancel");
await waitFor(`document.querySelector("[role=dialog]") === null`, "the dialog to close");
if (await evaluate(`document.querySelector("input[type=password]") !== null`)) fail("a password field outlived the dialog");
console.log("ip change dialog: checked in the window");
close();
process.exit(0);
