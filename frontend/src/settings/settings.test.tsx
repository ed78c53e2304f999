// The settings dialog against a fake runtime: what each control sends, the
// configuration file both ways, and the firewall rule's controls per state.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cameraRecord, installFakeBridge, settingsRecord } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";
import { IMPORT_MAX_BYTES, isImportable } from "./exportImport";

afterEach(() => {
  vi.useRealTimers();
});

async function openSettings(fake = installFakeBridge(), language = "en") {
  await renderApp(language);
  await screen.findByRole("button", { name: language === "en" ? "User menu" : "Benutzermenü" });
  fireEvent.keyDown(document.body, { key: ",", ctrlKey: true });
  const dialog = await screen.findByRole("dialog", { name: language === "en" ? "Settings" : "Einstellungen" });
  return { fake, dialog };
}

describe("the settings dialog", () => {
  it("turns the debug log on, and 'reset' in the restart dialog turns it back off", async () => {
    const { fake, dialog } = await openSettings();
    const logSwitch = within(dialog).getByRole("switch", { name: "Enable extended error log" });
    fireEvent.click(logSwitch);
    const restart = await screen.findByRole("dialog", { name: "Quit application" });
    expect(within(restart).getByText("Changes will take effect after you restart the application.")).toBeInTheDocument();
    fireEvent.click(within(restart).getByRole("button", { name: "Reset" }));
    expect(fake.callsOf("EnableDebugLog")).toEqual([[true], [false]]);
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Quit application" })).not.toBeInTheDocument());
    expect(logSwitch).not.toBeChecked();
    expect(fake.callsOf("CloseApplication")).toEqual([]);
  });

  it("exports only Version and Cameras, Version first, unindented and unchanged", async () => {
    const cameras = [cameraRecord({ Name: "gate", Favorite: true })];
    // A record whose keys come in another order than the file's.
    const { Version, ...rest } = settingsRecord({ Cameras: cameras, Version: "1.1.0" });
    const fake = installFakeBridge({}, { ...rest, Version } as ReturnType<typeof settingsRecord>);
    const { dialog } = await openSettings(fake);
    fireEvent.click(within(dialog).getByRole("button", { name: "Export" }));
    const [[text]] = fake.callsOf("SaveSettingsFile") as [[string]];
    expect(text).toBe(JSON.stringify({ Version: "1.1.0", Cameras: cameras }));
  });

  it.each([
    ["settings.json", "", IMPORT_MAX_BYTES, true],
    ["export", "application/json", 10, true],
    ["config.JSON", "text/plain", 10, true],
    ["notes.txt", "text/plain", 10, false],
    ["notes.txt", "", 10, true],
    ["edge.json", "application/json", IMPORT_MAX_BYTES + 1, false],
  ])("takes %s (type '%s', %i bytes) for import: %s", (name, type, size, expected) => {
    expect(isImportable({ name, type, size })).toBe(expected);
  });

  it("imports a .json file with no media type through the file chooser, and ignores one of 6 MB", async () => {
    const { fake, dialog } = await openSettings();
    const input = dialog.querySelector<HTMLInputElement>('input[type="file"]')!;
    expect(input.accept).toContain(".json");
    const body = '{"Version":"1.1.0","Cameras":[]}';
    fireEvent.change(input, { target: { files: [new File([body.padEnd(6 * 1024 * 1024, " ")], "big.json", { type: "application/json" })] } });
    fireEvent.change(input, { target: { files: [new File([body], "settings.json", { type: "" })] } });
    await waitFor(() => expect(fake.callsOf("ImportSettings")).toEqual([[body]]));
  });

  it("lists the interfaces, switches one, and reloads 1 s after a refresh", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fake = installFakeBridge(
      {},
      settingsRecord({
        Interfaces: {
          "10.0.0.1": { IP: "10.0.0.1", Port: 15055, Enabled: true, PortRange: [15055, 15155], Netmask: "255.255.255.0" },
          "192.168.7.2": { IP: "192.168.7.2", Port: 15056, Enabled: false, PortRange: [15056, 15156], Netmask: "255.255.0.0" },
        },
      }),
    );
    const { dialog } = await openSettings(fake, "de");
    const rows = [...dialog.querySelectorAll<HTMLElement>("[data-interface]")];
    expect(rows.map((r) => r.textContent)).toEqual([
      "10.0.0.1:1505515055 - 15155255.255.255.0",
      "192.168.7.2:1505615056 - 15156255.255.0.0",
    ]);
    fireEvent.click(within(rows[0]!).getByRole("switch"));
    expect(fake.callsOf("UpdateInterfaceList")).toEqual([["10.0.0.1", false]]);

    const reads = fake.callsOf("GetSettings").length;
    fireEvent.click(within(dialog).getByRole("button", { name: "Schnittstellen aktualisieren" }));
    expect(fake.callsOf("RefreshInterfaceConfigs")).toEqual([[]]);
    await act(() => vi.advanceTimersByTimeAsync(900));
    expect(fake.callsOf("GetSettings").length).toBe(reads);
    expect(within(dialog).getByRole("progressbar")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(fake.callsOf("GetSettings").length).toBe(reads + 1);
    await waitFor(() => expect(within(dialog).queryByRole("progressbar")).not.toBeInTheDocument());
  });

  it("offers no rule buttons where the firewall cannot be handled", async () => {
    const { dialog } = await openSettings();
    await within(dialog).findByText(/Firewall rules cannot be checked/);
    expect(within(dialog).queryByRole("button", { name: "Set" })).not.toBeInTheDocument();
    expect(within(dialog).queryByRole("button", { name: "Delete" })).not.toBeInTheDocument();
  });

  it.each([
    [undefined, "Remove the firewall rule from the Windows Firewall", "Delete Windows Firewall rule"],
    ["linux", "Remove the firewall rule from the system firewall", "Delete the system firewall rule"],
  ])("deletes the rule after confirming, then asks to quit (%s)", async (system, deleteTip, confirmTip) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fake = installFakeBridge({ GetFirewallRuleApp: () => ({ rule: "FW_CORRECT", flag: "FW_CORRECT", system }) });
    const { dialog } = await openSettings(fake);
    await within(dialog).findByText("Firewall rule is set correctly");
    const remove = within(dialog).getByRole("button", { name: "Delete" });
    expect(remove).toHaveAttribute("title", deleteTip);
    fireEvent.click(remove);
    const confirm = await screen.findByRole("dialog", { name: "Delete firewall rule" });
    fireEvent.click(within(confirm).getByRole("button", { name: confirmTip }));
    expect(fake.callsOf("DeleteFirewallRuleApp")).toEqual([[]]);
    await act(() => vi.advanceTimersByTimeAsync(2_100));
    // The state box says what the close dialog over the page says.
    expect(within(dialog).getByText("The firewall settings have been changed. Restart the Velvo Vuzo Device Manager.")).toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: "Restart required" })).toBeInTheDocument();
  });
});
