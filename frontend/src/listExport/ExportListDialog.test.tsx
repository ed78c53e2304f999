// The list export from the function bar: what the user sees is what the file holds.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { cameraRecord, installFakeBridge, settingsRecord } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";
import { CSV_FILE_NAME } from "./ExportListDialog";

const FIRST_LIST = { timeout: 10_000 };
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 30)));

// No field of the fixture needs quotes: a split reads the file.
function rows(text: string, separator: string): string[][] {
  expect(text.startsWith("\uFEFF")).toBe(true);
  return text
    .slice(1)
    .split("\r\n")
    .filter((l) => l !== "")
    .map((l) => l.split(separator));
}

async function exportList(choice: RegExp) {
  fireEvent.click(screen.getByRole("button", { name: /^(Export list|Liste exportieren)$/ }));
  const dialog = await screen.findByRole("dialog", { name: /^(Export list|Liste exportieren)$/ });
  fireEvent.click(within(dialog).getByRole("radio", { name: choice }));
  fireEvent.click(within(dialog).getByRole("button", { name: /^(Export|Exportieren)$/ }));
}

describe("the list export", () => {
  // A second ago: an older answer would make the camera unreachable.
  const seen = Math.floor(Date.now() / 1000) * 1000 - 1000;
  const records = [
    cameraRecord({ Name: "delta", IP: "10.0.0.21", Location: "hall", Timestamp: seen }),
    cameraRecord({ Name: "alpha", IP: "10.0.0.22", Location: "hall", Favorite: true }),
    cameraRecord({ Name: "charlie", IP: "10.0.0.23", Location: "yard" }),
    cameraRecord({ Name: "bravo", IP: "10.0.0.24", Location: "hall" }),
  ];

  it("writes the table's rows as shown: searched, sorted, in the page's language", async () => {
    const fake = installFakeBridge({ GetCameraData: () => records }, settingsRecord({ View: "table" }));
    await renderApp("en");
    await screen.findAllByTestId("camera-row", {}, FIRST_LIST);
    fireEvent.click(screen.getByRole("button", { name: "Filter" }));
    const filter = await screen.findByRole("dialog", { name: "Filter" });
    fireEvent.change(within(filter).getByRole("textbox", { name: /Details/ }), { target: { value: "hall" } });
    fireEvent.keyDown(filter, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Filter" })).not.toBeInTheDocument());
    fireEvent.click(screen.getByRole("columnheader", { name: /Name/ }));
    await settle();
    const onScreen = screen.getAllByTestId("camera-row").map((r) => r.getAttribute("data-ip"));

    await exportList(/as shown/);
    await waitFor(() => expect(fake.callsOf("SaveFile")).toHaveLength(1));
    const [[text, name, filters]] = fake.callsOf("SaveFile") as [[string, string, unknown]];
    expect(name).toBe(CSV_FILE_NAME);
    expect(filters).toEqual([{ DisplayName: "CSV files", Pattern: "*.csv" }]);
    const [header, ...body] = rows(text, ",");
    expect(header).toEqual([
      "Name",
      "Model",
      "Serial number",
      "Firmware version",
      "IP address",
      "Netmask",
      "State",
      "Interface",
      "Location",
      "Favorite",
      "Added manually",
      "Last seen",
    ]);
    expect(body.map((r) => r[4])).toEqual(onScreen);
    expect(body.map((r) => r[0])).toEqual(["alpha", "bravo", "delta"]);
    const delta = body.find((r) => r[0] === "delta")!;
    expect(delta[6]).toBe("Reachable");
    expect(new Date(delta[11]!).getTime()).toBe(seen);
    expect(body.find((r) => r[0] === "alpha")![9]).toBe("yes");
  }, 60_000);

  it("writes every camera when asked, with ';' and German words in German", async () => {
    const fake = installFakeBridge({ GetCameraData: () => records }, settingsRecord({ View: "card" }));
    await renderApp("de");
    await screen.findAllByTestId("camera-card", {}, FIRST_LIST);
    await exportList(/^Alle Kameras/);
    await waitFor(() => expect(fake.callsOf("SaveFile")).toHaveLength(1));
    const [[text]] = fake.callsOf("SaveFile") as [[string]];
    const [header, ...body] = rows(text, ";");
    expect(header![0]).toBe("Name");
    expect(header![2]).toBe("Seriennummer");
    expect(body.map((r) => r[0]).sort()).toEqual(["alpha", "bravo", "charlie", "delta"]);
    expect(body.find((r) => r[0] === "alpha")![9]).toBe("ja");
  }, 60_000);
});
