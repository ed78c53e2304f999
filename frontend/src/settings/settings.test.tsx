// The settings dialog against a fake runtime: what each control sends, the
// configuration file both ways, and the firewall rule's controls per state.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cameraRecord, installFakeBridge, settingsRecord } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";
import { checkImportText, IMPORT_MAX_BYTES, importFileProblem } from "./exportImport";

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
    await waitFor(() => expect(fake.callsOf("SaveSettingsFile")).toHaveLength(1));
    const [[text]] = fake.callsOf("SaveSettingsFile") as [[string]];
    expect(text).toBe(JSON.stringify({ Version: "1.1.0", Cameras: cameras }));
  });

  it("exports the list the backend holds at that moment: a camera added just before is in the file", async () => {
    const settings = settingsRecord({ Cameras: [cameraRecord({ Name: "old" })] });
    // The backend stores the camera, then says so, as the program does.
    const fake: ReturnType<typeof installFakeBridge> = installFakeBridge(
      {
        AddCameraOverIP: (ip) => {
          settings.Cameras = [...settings.Cameras, cameraRecord({ IP: String(ip), Name: "added", CustomCamera: true })];
          setTimeout(() => fake.emit("SendError", "Error: U-AC-03: Camera added\n"));
        },
      },
      settings,
    );
    await renderApp("en");
    fireEvent.click(await screen.findByRole("button", { name: "Add camera" }));
    const assistant = await screen.findByRole("dialog", { name: "Add missing camera" });
    fireEvent.change(within(assistant).getByRole("textbox", { name: "IP address" }), { target: { value: "10.9.9.9" } });
    fireEvent.click(within(assistant).getByRole("button", { name: "Add camera" }));
    await within(assistant).findByText("Camera added");
    fireEvent.click(within(assistant).getAllByRole("button", { name: "Close" }).at(-1)!);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());

    fireEvent.keyDown(document.body, { key: ",", ctrlKey: true });
    const dialog = await screen.findByRole("dialog", { name: "Settings" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Export" }));
    await waitFor(() => expect(fake.callsOf("SaveSettingsFile")).toHaveLength(1));
    const [[text]] = fake.callsOf("SaveSettingsFile") as [[string]];
    expect((JSON.parse(text) as { Cameras: { Name: string }[] }).Cameras.map((c) => c.Name)).toEqual(["old", "added"]);
  });

  it.each([
    ["settings.json", "", IMPORT_MAX_BYTES, undefined],
    ["export", "application/json", 10, undefined],
    ["config.JSON", "text/plain", 10, undefined],
    ["notes.txt", "text/plain", 10, "import_problem_not_json"],
    ["notes.txt", "", 10, undefined],
    ["edge.json", "application/json", IMPORT_MAX_BYTES + 1, "import_problem_too_large"],
  ])("takes %s (type '%s', %i bytes) for import, or says why not: %s", (name, type, size, expected) => {
    expect(importFileProblem({ name, type, size })?.key).toBe(expected);
  });

  const camera = JSON.stringify(cameraRecord());
  it.each([
    ['{"Version":"1.1.0","Cameras":[CAM,CAM]}', { cameras: 2 }],
    ['{"Window":{},"Cameras":[CAM]}', { cameras: 1 }], // a whole settings file
    ['{"Version":"1.1.0","Cameras":null}', { cameras: 0 }],
    ['{"Version":"1.1.0","Cameras":[]}', { cameras: 0 }],
    ["Version: 1.1.0", { problem: { key: "import_problem_not_json" } }],
    ['{"Cameras":[CAM]', { problem: { key: "import_problem_not_json" } }],
    ['{"Version":"1.1.0"}', { problem: { key: "import_problem_no_camera_list" } }],
    ["[CAM]", { problem: { key: "import_problem_no_camera_list" } }],
    ["null", { problem: { key: "import_problem_no_camera_list" } }],
    ['{"Cameras":{"a":CAM}}', { problem: { key: "import_problem_no_camera_list" } }],
    ['{"Cameras":[CAM,"x"]}', { problem: { key: "import_problem_not_a_camera", values: { number: 2 } } }],
    ['{"Cameras":[CAM,{"ID":"a"}]}', { problem: { key: "import_problem_camera_field", values: { number: 2, key: "SerialNumber" } } }],
    ['{"Cameras":[MISSING_FAVORITE]}', { problem: { key: "import_problem_camera_field", values: { number: 1, key: "Favorite" } } }],
    ['{"Cameras":[IP_NUMBER]}', { problem: { key: "import_problem_camera_field", values: { number: 1, key: "IP" } } }],
    ['{"Cameras":[NO_INTERFACE]}', { cameras: 1 }], // "InterfaceIP" is optional
  ])("reads %s as %j", (template, expected) => {
    const noFavorite: Partial<ReturnType<typeof cameraRecord>> = cameraRecord();
    delete noFavorite.Favorite;
    const noInterface: Partial<ReturnType<typeof cameraRecord>> = cameraRecord();
    delete noInterface.InterfaceIP;
    const text = template
      .replaceAll("MISSING_FAVORITE", JSON.stringify(noFavorite))
      .replaceAll("IP_NUMBER", JSON.stringify({ ...cameraRecord(), IP: 10 }))
      .replaceAll("NO_INTERFACE", JSON.stringify(noInterface))
      .replaceAll("CAM", camera);
    expect(checkImportText(text)).toEqual(expected);
  });

  const chooseFile = (dialog: HTMLElement, file: File) =>
    fireEvent.change(dialog.querySelector<HTMLInputElement>('input[type="file"]')!, { target: { files: [file] } });

  it.each([
    ["de", "Kameras in der Datei settings.json: 2", "Kameras in der aktuellen Liste, die ersetzt werden: 3", "Abbrechen", "Importieren"],
    ["en", "Cameras in the file settings.json: 2", "Cameras in the current list, which will be replaced: 3", "Cancel", "Import"],
  ])("asks before an import replaces the list (%s): cancel imports nothing, import sends the file", async (language, inFile, replaced, cancel, confirm) => {
    const settings = settingsRecord({ Cameras: [cameraRecord()] });
    const fake = installFakeBridge({}, settings);
    const { dialog } = await openSettings(fake, language);
    expect(dialog.querySelector<HTMLInputElement>('input[type="file"]')!.accept).toContain(".json");
    // Counted from the backend's list at that moment, not the cached one.
    settings.Cameras = [cameraRecord(), cameraRecord(), cameraRecord()];
    const body = JSON.stringify({ Version: "1.1.0", Cameras: [cameraRecord(), cameraRecord()] });
    // A .json file for which no media type is reported is taken.
    chooseFile(dialog, new File([body], "settings.json", { type: "" }));
    let question = await screen.findByRole("dialog", { name: language === "de" ? "Kameraliste importieren" : "Import camera list" });
    expect(within(question).getByTestId("import-file-cameras")).toHaveTextContent(inFile);
    expect(within(question).getByTestId("import-replaced-cameras")).toHaveTextContent(replaced);
    fireEvent.click(within(question).getByRole("button", { name: cancel }));
    await waitFor(() => expect(question).not.toBeInTheDocument());
    expect(fake.callsOf("ImportSettings")).toEqual([]);

    chooseFile(dialog, new File([body], "settings.json", { type: "" }));
    question = await screen.findByRole("dialog", { name: language === "de" ? "Kameraliste importieren" : "Import camera list" });
    fireEvent.click(within(question).getByRole("button", { name: confirm }));
    await waitFor(() => expect(fake.callsOf("ImportSettings")).toEqual([[body]]));
    await waitFor(() => expect(question).not.toBeInTheDocument());
  });

  it.each([
    ["en", "big.json", "application/json", "x".padEnd(6 * 1024 * 1024), "big.json is larger than 5 MB."],
    ["en", "notes.txt", "text/plain", "{}", "notes.txt is not a JSON file."],
    ["de", "photo.json", "", "\u00ff\u00d8 not json", "photo.json ist keine JSON-Datei."],
    ["en", "package.json", "application/json", '{"name":"x"}', 'package.json is a JSON file but holds no camera list (the key "Cameras" with a list of cameras).'],
    ["de", "list.json", "", '{"Cameras":[{"ID":"a"}]}', 'Eintrag 1 der Kameraliste in list.json: "SerialNumber" fehlt oder hat den falschen Typ.'],
  ])("names the real problem of a file it does not import (%s, %s)", async (language, name, type, body, message) => {
    const { fake, dialog } = await openSettings(installFakeBridge(), language);
    chooseFile(dialog, new File([body], name, { type }));
    const problem = await screen.findByRole("dialog", { name: language === "de" ? "Datei kann nicht importiert werden" : "File cannot be imported" });
    expect(problem).toHaveTextContent(message);
    // Not the generic technical error, and nothing sent.
    expect(problem).not.toHaveTextContent(/technical|Technischer/i);
    expect(fake.callsOf("ImportSettings")).toEqual([]);
    fireEvent.click(within(problem).getAllByRole("button", { name: language === "de" ? "Schließen" : "Close" }).at(-1)!);
    await waitFor(() => expect(problem).not.toBeInTheDocument());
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

  it("stores a range the backend takes, words the one it refuses, scans, and shows the progress until the end", async () => {
    const settings = settingsRecord();
    const fake: ReturnType<typeof installFakeBridge> = installFakeBridge(
      {
        AddScanRange: (name, range) => {
          if (range === "10.20.0.99-10.20.0.10") return { Problem: "reversed", Other: "" };
          if (range === "10.20.0.5/32") return { Problem: "overlaps", Other: "10.20.0.0/24" };
          settings.ScanRanges = [...(settings.ScanRanges ?? []), { Name: String(name), Range: String(range) }];
          return null;
        },
        StartRangeScan: () => fake.calls.filter((c) => c.method === "StartRangeScan").length === 1,
      },
      settings,
    );
    const { dialog } = await openSettings(fake);
    const section = within(dialog).getByRole("region", { name: "Networks to scan" });
    const rangeBox = within(section).getByRole("textbox", { name: "Range" });
    const addButton = within(section).getByRole("button", { name: "Add" });

    fireEvent.change(rangeBox, { target: { value: "10.20.0.99-10.20.0.10" } });
    fireEvent.click(addButton);
    expect(await within(section).findByText("The first address comes after the last one.")).toBeInTheDocument();
    fireEvent.change(within(section).getByRole("textbox", { name: "Name (optional)" }), { target: { value: "Yard" } });
    fireEvent.change(rangeBox, { target: { value: "10.20.0.0/24" } });
    expect(within(section).queryByText("The first address comes after the last one.")).not.toBeInTheDocument();
    fireEvent.click(addButton);
    await within(section).findByText("Yard: 10.20.0.0/24");
    expect(rangeBox).toHaveValue("");
    fireEvent.change(rangeBox, { target: { value: "10.20.0.5/32" } });
    fireEvent.click(addButton);
    await within(section).findByText("The range overlaps 10.20.0.0/24, which is in the list already.");

    fireEvent.click(within(section).getByRole("button", { name: "Scan now 10.20.0.0/24" }));
    await waitFor(() => expect(fake.callsOf("StartRangeScan")).toEqual([[["10.20.0.0/24"]]]));
    act(() => fake.emit("ScanProgress", { Asked: 127, Total: 254, Found: 3, SecondsLeft: 2, Running: true, Cancelled: false }));
    expect(within(section).getByText("127 of 254 addresses asked, 3 cameras found, about 2 s left")).toBeInTheDocument();
    expect(within(section).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "50");
    expect(within(section).getByRole("button", { name: "Scan now 10.20.0.0/24" })).toBeDisabled();
    fireEvent.click(within(section).getByRole("button", { name: "Cancel scan" }));
    expect(fake.callsOf("CancelRangeScan")).toEqual([[]]);
    act(() => fake.emit("ScanProgress", { Asked: 130, Total: 254, Found: 3, SecondsLeft: 0, Running: false, Cancelled: true }));
    expect(within(section).getByText("Scan cancelled after 130 of 254 addresses; 3 cameras found.")).toBeInTheDocument();
    expect(within(section).queryByRole("progressbar")).not.toBeInTheDocument();

    // A second scan while one runs (in another window) is refused by the backend.
    fireEvent.click(within(section).getByRole("button", { name: "Scan all" }));
    await within(section).findByText("A scan is running already.");
    expect(fake.callsOf("StartRangeScan").at(-1)).toEqual([[]]);

    fireEvent.click(within(section).getByRole("button", { name: "Remove 10.20.0.0/24" }));
    expect(fake.callsOf("RemoveScanRange")).toEqual([["10.20.0.0/24"]]);
  });
});
