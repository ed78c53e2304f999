// The IP change from the details panel to the backend's call and back: what
// is sent, in which order, and how each outcome shows.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cameraRecord, installFakeBridge, settingsRecord } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";

// The whole page's first render may take a while on a busy machine.
const FIRST_LIST = { timeout: 10_000 };

afterEach(() => {
  vi.useRealTimers();
});

const CAMERA = { ID: "uid-gate", SerialNumber: "SN-GATE", IP: "10.0.0.20", Netmask: "255.255.255.0", Name: "gate", Location: "" };

async function openDialog(overrides = {}, language = "de") {
  const fake = installFakeBridge({ GetCameraData: () => [cameraRecord({ ...CAMERA, ...overrides })] });
  await renderApp(language);
  const card = await screen.findByTestId("camera-card", {}, FIRST_LIST);
  await userEvent.click(card);
  const panel = screen.getByTestId("details-panel");
  await userEvent.click(within(panel).getByRole("button", { name: /IP-Adresse und Netzwerkeinstellungen ändern|Change IP address/ }));
  const dialog = await screen.findByRole("dialog");
  return { fake, dialog, panel };
}

const field = (dialog: HTMLElement, name: string) => within(dialog).getByRole("textbox", { name });
const password = (dialog: HTMLElement) => within(dialog).getByLabelText("Kamerapasswort eingeben (Benutzerprofil admin)");
const changeButton = (dialog: HTMLElement) => within(dialog).getByRole("button", { name: "Ändern" });

describe("the details panel", () => {
  it("shows the chosen card's camera with --- for an empty value, and the no-camera text after a click beside the cards", async () => {
    const { panel } = await openDialog();
    await userEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Abbrechen" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(within(panel).getByText("gate")).toBeInTheDocument();
    expect(within(panel).getByText("---")).toBeInTheDocument();
    expect(screen.getByTestId("camera-card")).toHaveAttribute("data-details", "shown");
    await userEvent.click(screen.getByTestId("camera-display"));
    expect(panel).toHaveTextContent("Keine Kamera ausgewählt.");
    expect(screen.getByTestId("camera-card")).not.toHaveAttribute("data-details");
  });
});

describe("the IP change dialog", () => {
  it("sends serial, id, address, the default mask, gateway, password and the DHCP switch, in the backend's order", async () => {
    const { fake, dialog } = await openDialog();
    const address = field(dialog, "IP-Adresse");
    expect(address).toHaveValue("10.0.0.20");
    expect(field(dialog, "Subnetzmaske")).toHaveValue("255.255.255.0");
    // The interface the camera was found on, read-only.
    expect(within(dialog).getByRole("textbox", { name: "Netzwerkschnittstellen IP-Adresse" })).toHaveValue("10.0.0.1");

    fireEvent.change(address, { target: { value: "192.168.1.300" } });
    expect(within(dialog).getByText("Ungültige IP-Adresse")).toBeInTheDocument();
    fireEvent.change(password(dialog), { target: { value: "pa55" } });
    expect(changeButton(dialog)).toBeDisabled();

    // Outside the interface's subnet: a warning, and still allowed.
    fireEvent.change(address, { target: { value: "10.0.1.7" } });
    expect(within(dialog).getByText("Kamera im falschen Subnetz.")).toBeInTheDocument();
    expect(changeButton(dialog)).toBeEnabled();

    fireEvent.change(address, { target: { value: "10.0.0.7" } });
    expect(within(dialog).queryByText("Kamera im falschen Subnetz.")).not.toBeInTheDocument();
    fireEvent.change(field(dialog, "Subnetzmaske"), { target: { value: "" } });
    await userEvent.click(changeButton(dialog));
    expect(fake.callsOf("ChangeIPAddress")).toEqual([["SN-GATE", "uid-gate", "10.0.0.7", "255.255.255.0", "0.0.0.0", "pa55", false]]);

    // DHCP hides the address and interface rows and sends what was last shown.
    await userEvent.click(within(dialog).getByRole("switch", { name: "DHCP aktivieren" }));
    expect(within(dialog).queryByRole("textbox", { name: "IP-Adresse" })).not.toBeInTheDocument();
    expect(within(dialog).queryByText("Netzwerkschnittstellen")).not.toBeInTheDocument();
    await userEvent.click(changeButton(dialog));
    expect(fake.callsOf("ChangeIPAddress")[1]).toEqual(["SN-GATE", "uid-gate", "10.0.0.7", "255.255.255.0", "0.0.0.0", "pa55", true]);
    // The dialog waits in its form.
    expect(within(dialog).getByTestId("ip-change-input")).toBeInTheDocument();
  });

  it("shows each outcome under the password and ends in success; the password is gone once closed", async () => {
    const { fake, dialog } = await openDialog();
    fireEvent.change(password(dialog), { target: { value: "wrong" } });
    const send = (text: string) => act(() => fake.emit("SendError", text));
    // Held as the field's live value only, never as markup.
    expect(password(dialog)).toHaveValue("wrong");
    expect(password(dialog).getAttribute("value") ?? "").toBe("");
    expect(document.querySelectorAll("[value*=wrong]")).toHaveLength(0);

    send("Error: U-IP-02: Wrong password!\n");
    expect(within(dialog).getByText("Falsches Passwort")).toBeInTheDocument();
    send("Error: U-IP-05: IP change block (retry in 30 s)\n");
    expect(within(dialog).getByText("Zu viele Fehlversuche. Die Passworteingabe ist für 30 s gesperrt.")).toBeInTheDocument();
    // Nothing can be sent while blocked (the countdown has a test of its own).
    expect(changeButton(dialog)).toBeDisabled();
    // A block without its seconds: the text with the number left out, and
    // the form usable, since its end is not known.
    send("Error: U-IP-05: IP change block\n");
    expect(changeButton(dialog)).toBeEnabled();
    expect(within(dialog).getByText(/^Zu viele Fehlversuche. Die Passworteingabe ist für {2}s gesperrt.$/, { normalizer: (s) => s })).toBeInTheDocument();
    send("Error: U-IP-04: IP change failure\n");
    expect(within(dialog).getByText("IP-Adresse konnte nicht geändert werden. Versuchen Sie es erneut.")).toBeInTheDocument();
    // Protocol errors are the notices' business, not the dialog's.
    send("Error: DHCP-03: wrong version\n");
    expect(within(dialog).getByTestId("ip-change-input")).toBeInTheDocument();
    expect(await screen.findByText("IP-Adresse ändern fehlgeschlagen")).toBeInTheDocument();

    send("Error: U-IP-03: IP change done\n");
    expect(within(dialog).getByTestId("ip-change-success")).toHaveTextContent(
      "Die Änderungen werden verarbeitet. Die Aktualisierung kann bis zu einer Minute dauern.",
    );
    // The close cross and the "close" button both close; this is the button.
    await userEvent.click(within(dialog).getAllByRole("button", { name: "Schließen" }).at(-1)!);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());

    // Closed: no listener of the dialog's is left, a late outcome is nobody's.
    const listeners = fake.listenerCount("SendError");
    send("Error: U-IP-02: Wrong password!\n");
    expect(screen.queryByText("Falsches Passwort")).not.toBeInTheDocument();

    await userEvent.click(within(screen.getByTestId("details-panel")).getByRole("button", { name: /IP-Adresse und/ }));
    const again = await screen.findByRole("dialog");
    expect(password(again)).toHaveValue("");
    expect(fake.listenerCount("SendError")).toBe(listeners + 1);
    // Nothing of the password went anywhere but the call.
    expect(JSON.stringify(localStorage)).not.toContain("wrong");
    expect(window.location.href).not.toContain("wrong");
  });

  it("explains, for a reachable camera added by hand, that its address is changed on its web page", async () => {
    const { dialog } = await openDialog({ CustomCamera: true, InterfaceIP: "" }, "en");
    const custom = within(dialog).getByTestId("ip-change-custom");
    expect(custom).toHaveTextContent("The IP address of a manually added camera can only be changed in Vistaro.");
    expect(within(custom).getByRole("button", { name: "Opening camera software" })).toBeInTheDocument();
    expect(within(dialog).queryByRole("textbox")).not.toBeInTheDocument();
    fireEvent.click(within(dialog).getAllByRole("button", { name: "Close" }).at(-1)!);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
  });

  it("opens from an editable address cell of the table; an unreachable camera's cell is plain text", async () => {
    installFakeBridge({
      GetSettings: () => JSON.stringify(settingsRecord({ View: "table" })),
      GetCameraData: () => [
        cameraRecord({ ...CAMERA }),
        cameraRecord({ IP: "10.0.0.30", Favorite: true, Timestamp: Date.now() - 60_000 }),
        cameraRecord({ IP: "", SerialNumber: "SN-LOST", ConnectionState: "WRONG_SUBNET" }),
      ],
    });
    await renderApp("en");
    await screen.findAllByTestId("camera-row", {}, FIRST_LIST);
    expect(screen.queryByRole("button", { name: "Change IP address and network settings 10.0.0.30" })).not.toBeInTheDocument();
    // A camera without an address: its cell is named by its serial number.
    expect(screen.getByRole("button", { name: "Change IP address and network settings SN-LOST" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Change IP address and network settings 10.0.0.20" }));
    expect(within(await screen.findByRole("dialog")).getByRole("textbox", { name: "IP address" })).toHaveValue("10.0.0.20");
    // The table has no details panel.
    expect(screen.queryByTestId("details-panel")).not.toBeInTheDocument();
  });
});

describe("the IP change dialog's gateway, title and block", () => {
  it("names the camera by name and serial number in its title line", async () => {
    const { dialog } = await openDialog();
    expect(dialog).toHaveAccessibleName("Netzwerkeinstellungen ändern – gate (SN-GATE)");
    expect(within(dialog).getByRole("heading")).toHaveTextContent("Netzwerkeinstellungen ändern – gate (SN-GATE)");
  });

  // address, mask, gateway -> shown below the gateway, "change" enabled, gateway sent
  it.each([
    ["10.0.0.20", "255.255.255.0", "", "Optional. Leer wird 0.0.0.0 gesendet: Die Kamera hat dann kein Gateway.", true, "0.0.0.0"],
    ["10.0.0.20", "255.255.255.0", "10.0.0.1", "Optional. Leer wird 0.0.0.0 gesendet: Die Kamera hat dann kein Gateway.", true, "10.0.0.1"],
    ["10.0.0.20", "", "10.0.0.254", "Optional. Leer wird 0.0.0.0 gesendet: Die Kamera hat dann kein Gateway.", true, "10.0.0.254"], // the default mask
    ["10.0.0.20", "255.255.255.0", "10.0.1.1", "Das Gateway muss im neuen Subnetz der Kamera liegen.", false, undefined],
    ["10.0.0.20", "255.255.0.0", "10.0.1.1", "Optional. Leer wird 0.0.0.0 gesendet: Die Kamera hat dann kein Gateway.", true, "10.0.1.1"],
    ["192.168.5.9", "255.255.255.0", "10.0.0.1", "Das Gateway muss im neuen Subnetz der Kamera liegen.", false, undefined],
    ["10.0.0.20", "255.255.255.0", "10.0.0.300", "Ungültige IP-Adresse", false, undefined],
  ])("address %s, mask %j, gateway %j: %s", async (address, mask, gateway, below, enabled, sent) => {
    const { fake, dialog } = await openDialog();
    fireEvent.change(field(dialog, "IP-Adresse"), { target: { value: address } });
    fireEvent.change(field(dialog, "Subnetzmaske"), { target: { value: mask } });
    if (gateway !== "") fireEvent.change(field(dialog, "Gateway"), { target: { value: gateway } });
    fireEvent.change(password(dialog), { target: { value: "pa55" } });
    expect(within(dialog).getByText(below)).toBeInTheDocument();
    expect(changeButton(dialog).hasAttribute("disabled")).toBe(!enabled);
    // Enter in a field sends what "change" would, and only when it would.
    fireEvent.keyDown(password(dialog), { key: "Enter" });
    expect(fake.callsOf("ChangeIPAddress").map((call) => call[4])).toEqual(sent === undefined ? [] : [sent]);
  });

  it("counts the block's seconds down and keeps 'change' disabled until they have run out", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { fake, dialog } = await openDialog();
    fireEvent.change(password(dialog), { target: { value: "pa55" } });
    act(() => fake.emit("SendError", "Error: U-IP-05: IP change block (retry in 3 s)\n"));
    expect(within(dialog).getByText("Zu viele Fehlversuche. Die Passworteingabe ist für 3 s gesperrt.")).toBeInTheDocument();
    expect(changeButton(dialog)).toBeDisabled();
    fireEvent.keyDown(password(dialog), { key: "Enter" });
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(within(dialog).getByText("Zu viele Fehlversuche. Die Passworteingabe ist für 2 s gesperrt.")).toBeInTheDocument();
    expect(changeButton(dialog)).toBeDisabled();
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(within(dialog).getByText("Zu viele Fehlversuche. Die Passworteingabe ist für 1 s gesperrt.")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(within(dialog).queryByText(/Zu viele Fehlversuche/)).not.toBeInTheDocument();
    expect(changeButton(dialog)).toBeEnabled();
    expect(fake.callsOf("ChangeIPAddress")).toEqual([]);
    fireEvent.click(changeButton(dialog));
    expect(fake.callsOf("ChangeIPAddress")).toHaveLength(1);
  });
});

describe("a camera that has lost its address", () => {
  it("is shown by its serial number, offers the IP change, and never asks anything of the empty address", async () => {
    const { fake, dialog } = await openDialog({ IP: "", ConnectionState: "WRONG_SUBNET" });
    // The dialog starts with an empty address, and "change" waits for one.
    expect(field(dialog, "IP-Adresse")).toHaveValue("");
    fireEvent.change(password(dialog), { target: { value: "pa55" } });
    expect(changeButton(dialog)).toBeDisabled();
    fireEvent.change(field(dialog, "IP-Adresse"), { target: { value: "10.0.0.40" } });
    await userEvent.click(changeButton(dialog));
    expect(fake.callsOf("ChangeIPAddress")).toEqual([["SN-GATE", "uid-gate", "10.0.0.40", "255.255.255.0", "0.0.0.0", "pa55", false]]);
    await userEvent.click(within(dialog).getByRole("button", { name: "Abbrechen" }));

    const card = screen.getByTestId("camera-card");
    expect(card).toHaveTextContent("SN-GATE");
    await userEvent.dblClick(card);
    expect(within(card).queryByRole("button", { name: "Kamerasoftware öffnen" })).not.toBeInTheDocument();
    expect(fake.callsOf("OpenBrowser")).toEqual([]);
    expect(fake.callsOf("DownloadAvatar").filter(([ip]) => ip === "")).toEqual([]);
  });

  it("added by hand (an imported record), it offers no web page at the empty address", async () => {
    const fake = installFakeBridge({
      GetCameraData: () => [cameraRecord({ ...CAMERA, IP: "", CustomCamera: true, InterfaceIP: "", Favorite: true })],
    });
    await renderApp("en");
    const card = await screen.findByTestId("camera-card", {}, FIRST_LIST);
    await userEvent.dblClick(card);
    expect(within(card).queryByRole("button", { name: "Opening camera software" })).not.toBeInTheDocument();
    await userEvent.click(within(screen.getByTestId("details-panel")).getByRole("button", { name: /Change IP address/ }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByTestId("ip-change-custom")).toBeInTheDocument();
    expect(within(dialog).queryByRole("button", { name: "Opening camera software" })).not.toBeInTheDocument();
    expect(fake.callsOf("OpenBrowser")).toEqual([]);
    expect(fake.callsOf("DownloadAvatar").filter(([ip]) => ip === "")).toEqual([]);
  });
});
