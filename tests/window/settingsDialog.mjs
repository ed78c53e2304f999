// The settings dialog in the program's own window, opened by its shortcut
// (windowTest.sh presses Control+","), read in the page itself: its four
// sections, the interfaces of the namespace with their switches, and no rule
// buttons while the firewall cannot be managed there.
//
//   node --experimental-websocket settingsDialog.mjs INSPECTOR_HOST:PORT WINDOW_X WINDOW_Y
import { connectPage, fail } from "./inspector.mjs";

const [inspector, windowX, windowY] = process.argv.slice(2);
const { waitFor, close } = await connectPage(inspector, windowX, windowY);

const dialog = await waitFor(
  `(() => { const d = document.querySelector("[role=dialog]"); if (!d) return null;
     return { title: d.querySelector("h2")?.textContent,
              sections: [...d.querySelectorAll(".MuiDivider-wrapper")].map((e) => e.textContent),
              switches: d.querySelectorAll("input[role=switch]").length,
              buttons: [...d.querySelectorAll("button")].map((b) => b.textContent).filter(Boolean),
              address: /[0-9]+[.][0-9]+[.][0-9]+[.][0-9]+:[0-9]+/.exec(d.textContent)?.[0] ?? null,
              lastSwitchOn: [...d.querySelectorAll("input[role=switch]")].at(-1)?.checked }; })()`,
  "the settings dialog",
);
console.log("settings dialog: " + JSON.stringify(dialog));
if (!["Einstellungen", "Settings"].includes(dialog.title)) fail("title " + dialog.title);
if (dialog.sections.length !== 4) fail("sections: " + dialog.sections);
if (!dialog.buttons.some((b) => /^(Exportieren|Export)$/.test(b))) fail("no export button: " + dialog.buttons);
if (dialog.buttons.some((b) => /^(Setzen|Löschen|Set|Delete)$/.test(b))) fail("rule buttons although the firewall cannot be managed: " + dialog.buttons);
// The namespace's one interface is listed (address and port), with its
// switch on: the log switch, the hint switch, then one per interface.
if (!dialog.address || dialog.switches !== 3 || !dialog.lastSwitchOn) fail("the interface row is not as expected");
console.log("settings dialog: checked in the window");
close();
process.exit(0);
