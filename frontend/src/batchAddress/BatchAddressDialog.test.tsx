// "Assign addresses" from the table's selection to the report: the preview,
// what reaches the backend, and how the batch stops.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { cameraRecord, installFakeBridge, settingsRecord, type FakeBridge } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";

const FIRST_LIST = { timeout: 10_000 };

// Three fresh cameras on one factory address, a fourth elsewhere in the list;
// a host answers at 10.0.0.21. Each change answers as `verdicts` say (in
// order), each camera is found again.
async function openBatch(verdicts: string[] = []) {
  const cameras = [1, 2, 3].map((n) => cameraRecord({ ID: `uid-f${n}`, SerialNumber: `SN-F${n}`, Name: `fresh${n}`, IP: "10.0.0.90" }));
  const other = cameraRecord({ ID: "uid-o", SerialNumber: "SN-O", Name: "other", IP: "10.0.0.22" });
  const fake: FakeBridge = installFakeBridge(
    {
      GetCameraData: () => [...cameras, other],
      ProbeAddresses: (addresses) => ({ inUse: (addresses as string[]).filter((a) => a === "10.0.0.21"), unchecked: [] }),
      ChangeIPAddress: () => {
        const text = verdicts.shift() ?? "Error: U-IP-03: IP change done\n";
        setTimeout(() => fake.emit("SendError", text), 0);
        return null;
      },
      FindCameraAt: (_serial, ip) => ({ found: true, ip }),
    },
    settingsRecord({ View: "table" }),
  );
  await renderApp("en");
  // Boxes are named by address: the three share theirs.
  await screen.findAllByRole("checkbox", { name: "Select 10.0.0.90" }, FIRST_LIST);
  for (const box of screen.getAllByRole("checkbox", { name: "Select 10.0.0.90" })) await userEvent.click(box);
  await userEvent.click(screen.getByRole("button", { name: "Assign addresses" }));
  const dialog = await screen.findByRole("dialog");
  return { fake, dialog };
}

const start = (dialog: HTMLElement) => within(dialog).getByRole("button", { name: /^Start/ });

describe("assigning addresses", () => {
  it("plans around addresses in use, says what is missing, and runs only with a full plan and a password", async () => {
    const { fake, dialog } = await openBatch();
    fireEvent.change(within(dialog).getByRole("textbox", { name: "First address" }), { target: { value: "10.0.0.20" } });
    await waitFor(() => expect(within(dialog).getAllByTestId("batch-preview-camera")).toHaveLength(3));
    const preview = within(dialog).getByTestId("batch-preview");
    await waitFor(() => expect(preview).toHaveTextContent("Skipped: a device on the network answers at this address10.0.0.21"));
    expect(preview).toHaveTextContent("Skipped: a camera of the list has this address10.0.0.22");
    expect(within(dialog).getAllByTestId("batch-preview-camera").map((r) => r.textContent)).toEqual([
      "fresh1SN-F110.0.0.9010.0.0.20",
      "fresh2SN-F210.0.0.9010.0.0.23",
      "fresh3SN-F310.0.0.9010.0.0.24",
    ]);
    // Every address handed out was asked about on the link first.
    expect(fake.callsOf("ProbeAddresses").flatMap((c) => c[0] as string[])).toEqual(
      expect.arrayContaining(["10.0.0.20", "10.0.0.23", "10.0.0.24"]),
    );
    expect(start(dialog)).toBeDisabled(); // no password yet

    fireEvent.change(within(dialog).getByRole("textbox", { name: "First address" }), { target: { value: "10.0.0.254" } });
    await waitFor(() => expect(within(dialog).getByTestId("batch-problem")).toHaveTextContent("2 addresses are missing"));
    fireEvent.change(within(dialog).getByLabelText("Enter camera password (admin user profile)"), { target: { value: "pw" } });
    expect(start(dialog)).toBeDisabled();
    expect(fake.callsOf("ChangeIPAddress")).toEqual([]);
  });

  it("changes the cameras one by one, verifies each, and saves the report as CSV", async () => {
    const { fake, dialog } = await openBatch();
    fireEvent.change(within(dialog).getByRole("textbox", { name: "First address" }), { target: { value: "10.0.0.30" } });
    await userEvent.click(within(dialog).getByRole("radio", { name: "By serial number" }));
    fireEvent.change(within(dialog).getByLabelText("Enter camera password (admin user profile)"), { target: { value: "pw" } });
    await waitFor(() => expect(start(dialog)).toBeEnabled());
    await userEvent.click(start(dialog));
    await waitFor(() => expect(within(dialog).getByTestId("batch-summary")).toHaveTextContent("Done: 3, not verified: 0, failed: 0, skipped: 0"));
    expect(fake.callsOf("ChangeIPAddress")).toEqual([
      ["SN-F1", "uid-f1", "10.0.0.30", "255.255.255.0", "0.0.0.0", "pw", false],
      ["SN-F2", "uid-f2", "10.0.0.31", "255.255.255.0", "0.0.0.0", "pw", false],
      ["SN-F3", "uid-f3", "10.0.0.32", "255.255.255.0", "0.0.0.0", "pw", false],
    ]);
    expect(fake.callsOf("FindCameraAt")).toEqual([
      ["SN-F1", "10.0.0.30"],
      ["SN-F2", "10.0.0.31"],
      ["SN-F3", "10.0.0.32"],
    ]);
    await userEvent.click(within(dialog).getByRole("button", { name: "Save report" }));
    const saves = fake.callsOf("SaveFile");
    expect(saves).toHaveLength(1);
    const [text, name] = saves[0] as [string, string];
    expect(name).toBe("VelvoVaviDeviceManagerAddresses.csv");
    const lines = text.split("\r\n");
    expect(lines[0]).toBe("\uFEFFSerial number,Name,Current address,New address,State,Time");
    expect(lines.slice(1, 4).map((l: string) => l.split(",").slice(0, 5).join(","))).toEqual([
      "SN-F1,fresh1,10.0.0.90,10.0.0.30,Done",
      "SN-F2,fresh2,10.0.0.90,10.0.0.31,Done",
      "SN-F3,fresh3,10.0.0.90,10.0.0.32,Done",
    ]);
  });

  it("stops at the first wrong password: no other camera is asked", async () => {
    const { fake, dialog } = await openBatch(["Error: U-IP-02: Wrong password!\n"]);
    fireEvent.change(within(dialog).getByRole("textbox", { name: "First address" }), { target: { value: "10.0.0.30" } });
    fireEvent.change(within(dialog).getByLabelText("Enter camera password (admin user profile)"), { target: { value: "typo" } });
    await waitFor(() => expect(start(dialog)).toBeEnabled());
    await act(async () => userEvent.click(start(dialog)));
    await waitFor(() => expect(within(dialog).getByTestId("batch-summary")).toHaveTextContent("Done: 0, not verified: 0, failed: 1, skipped: 2"));
    expect(fake.callsOf("ChangeIPAddress")).toHaveLength(1);
    expect(fake.callsOf("FindCameraAt")).toEqual([]);
    expect(within(dialog).getAllByTestId("batch-row").map((r) => r.getAttribute("data-state"))).toEqual(["failed", "skipped", "skipped"]);
    expect(within(dialog).getAllByTestId("batch-row")[0]).toHaveTextContent("Failed: wrong password (all stopped)");
  });
});
