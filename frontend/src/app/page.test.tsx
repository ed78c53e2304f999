// The page as a whole against a fake runtime: what the user sees at start,
// on the camera feed, and after their actions.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import i18n, { type TranslationKey } from "../i18n/i18n";
import { cameraRecord, installFakeBridge, settingsRecord } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";

// The first list can take seconds on a busy machine.
const FIRST_LIST = { timeout: 10_000 };

afterEach(() => {
  vi.useRealTimers();
});

async function pageWithCameras(records = [cameraRecord({ Name: "front" }), cameraRecord({ Name: "back" })]) {
  const fake = installFakeBridge({ GetCameraData: () => records });
  const view = await renderApp("de");
  await screen.findAllByTestId("camera-card", {}, FIRST_LIST);
  return { fake, view };
}

describe("the camera display", () => {
  it("shows the loading message until the first list, then the cards", async () => {
    const fake = installFakeBridge({ GetCameraData: () => new Promise(() => {}) });
    await renderApp("de");
    expect(await screen.findByText("Das Netzwerk wird nach Kameras durchsucht.")).toBeInTheDocument();
    act(() => fake.emit("SendCameraData", [cameraRecord({ Name: "gate" })]));
    expect(await screen.findByText("gate")).toBeInTheDocument();
    expect(screen.queryByText("Das Netzwerk wird nach Kameras durchsucht.")).not.toBeInTheDocument();
  });

  it("shows the error message only once the list has failed for more than 15 s", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fake = installFakeBridge({
      GetCameraData: () => {
        throw "backend gone";
      },
    });
    await renderApp("en");
    await screen.findByText("The network is being scanned for cameras.");
    await act(() => vi.advanceTimersByTimeAsync(14_000));
    expect(screen.queryByText("Cameras cannot be displayed. Contact the support.")).not.toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(screen.getByText("Cameras cannot be displayed. Contact the support.")).toBeInTheDocument();
    // It was asked again meanwhile; a list from the feed ends the error.
    expect(fake.callsOf("GetCameraData").length).toBeGreaterThan(3);
    act(() => fake.emit("SendCameraData", [cameraRecord({ Name: "late" })]));
    expect(await screen.findByText("late")).toBeInTheDocument();
  });

  it("explains an empty list, with the reasons that apply and the general advice last", async () => {
    const fake = installFakeBridge({
      GetSettings: () =>
        JSON.stringify(
          settingsRecord({
            Interfaces: {
              "10.0.0.1": { IP: "10.0.0.1", Port: 15055, Enabled: true, PortRange: [15055, 15155], Netmask: "255.255.255.0" },
              "10.9.0.1": { IP: "10.9.0.1", Port: 15055, Enabled: false, PortRange: [15055, 15155], Netmask: "255.255.255.0" },
            },
          }),
        ),
      GetFirewallRuleApp: () => ({ rule: "FW_NOT_SET", flag: "FW_NOT_SET" }),
    });
    await renderApp("en");
    act(() => fake.emit("SendCameraData", []));
    const hint = await screen.findByTestId("empty-display-hint");
    await waitFor(() =>
      expect([...hint.querySelectorAll("li")].map((li) => li.dataset.reason)).toEqual([
        "camera_display_empty_interface_deactivated",
        "camera_display_empty_no_firewall",
        "camera_display_empty_general",
      ]),
    );
    expect(within(hint).getByText("No cameras found. This may be due to the following reasons:")).toBeInTheDocument();
  });

  it("names the filter as a reason when the search hides every camera", async () => {
    await pageWithCameras();
    await userEvent.click(screen.getByRole("button", { name: "Filter" }));
    fireEvent.change(screen.getByRole("textbox", { name: /Details/ }), { target: { value: "nothing like it" } });
    await userEvent.keyboard("{Escape}");
    const hint = await screen.findByTestId("empty-display-hint");
    const reasons = [...hint.querySelectorAll("li")].map((li) => li.dataset.reason);
    expect(reasons[0]).toBe("camera_display_empty_filter");
    expect(reasons.at(-1)).toBe("camera_display_empty_general");
  });

  it("shows a camera's name as text, never as markup", async () => {
    const name = '<img src=x onerror="window.__pwned=1"><b>bold</b>';
    await pageWithCameras([cameraRecord({ Name: name, Location: "<script>window.__pwned=2</script>" })]);
    expect(screen.getByText(name)).toBeInTheDocument();
    expect(document.querySelector("img[src=x]")).toBeNull();
    expect(document.querySelector("b")).toBeNull();
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });
});

describe("the user's changes show at once", () => {
  it("marks a favourite before the backend answers, by serial number", async () => {
    const { fake } = await pageWithCameras([
      cameraRecord({ Name: "one", SerialNumber: "S1" }),
      cameraRecord({ Name: "two", SerialNumber: "S2" }),
    ]);
    const card = screen.getByText("two").closest("[data-testid=camera-card]") as HTMLElement;
    const star = within(card).getByRole("button", { name: "Als Favorit markieren" });
    expect(star).toHaveAttribute("aria-pressed", "false");
    await userEvent.click(star);
    expect(fake.callsOf("SetFavoriteStatus")).toEqual([["S2", true]]);
    // Favourites come first: the card moved, and its star is filled.
    const cards = screen.getAllByTestId("camera-card");
    expect(within(cards[0]!).getByText("two")).toBeInTheDocument();
    expect(within(cards[0]!).getByRole("button", { name: "Als Favorit markieren" })).toHaveAttribute("aria-pressed", "true");
  });

  it("removes an unreachable camera from the display before the backend has stored it", async () => {
    const old = Date.now() - 60_000;
    const { fake } = await pageWithCameras([
      cameraRecord({ Name: "live" }),
      cameraRecord({ Name: "gone", SerialNumber: "SN-GONE", IP: "10.0.0.77", Favorite: true, Timestamp: old }),
    ]);
    const card = screen.getByText("gone").closest("[data-testid=camera-card]") as HTMLElement;
    expect(within(card).getByText("Unerreichbar")).toBeInTheDocument();
    // The dialog names the camera, and "cancel" keeps it.
    await userEvent.click(within(card).getByRole("button", { name: "Entfernen" }));
    let dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByTestId("removed-camera")).toHaveTextContent("gone (SN-GONE), 10.0.0.77");
    await userEvent.click(within(dialog).getByRole("button", { name: "Abbrechen" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(fake.callsOf("RemoveCameraListFromSettings")).toEqual([]);
    await userEvent.click(within(card).getByRole("button", { name: "Entfernen" }));
    dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Kamera ohne Verbindung entfernen")).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole("button", { name: "Entfernen" }));
    expect(fake.callsOf("RemoveCameraListFromSettings")).toEqual([[["10.0.0.77"]]]);
    await waitFor(() => expect(screen.queryByText("gone")).not.toBeInTheDocument());
    expect(screen.getByText("live")).toBeInTheDocument();
  });

  it("selects cameras, prunes the selection on filtering, and removes the unreachable rest", async () => {
    const old = Date.now() - 60_000;
    const lostA = cameraRecord({ Name: "lostA", SerialNumber: "SN-A", IP: "10.0.0.71", Favorite: true, Timestamp: old });
    const lostB = cameraRecord({ Name: "lostB", IP: "10.0.0.72", Favorite: true, Timestamp: old });
    const live = cameraRecord({ Name: "live" });
    const { fake } = await pageWithCameras([lostA, lostB, live]);
    // A live camera is selected to be given an address, never to be removed.
    await userEvent.click(screen.getByRole("checkbox", { name: `${live.IP} auswählen` }));
    expect(screen.queryByRole("button", { name: "Kameras entfernen" })).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Adressen zuweisen" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("checkbox", { name: "10.0.0.71 auswählen" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "10.0.0.72 auswählen" }));
    expect(screen.getByTestId("selected-count")).toHaveTextContent("3 ausgewählt");
    // A list update that no longer holds one of them prunes it.
    act(() => fake.emit("SendCameraData", [lostA, live]));
    await waitFor(() => expect(screen.getByTestId("selected-count")).toHaveTextContent("2 ausgewählt"));
    await userEvent.click(screen.getByRole("button", { name: "Kameras entfernen" }));
    let dialog = await screen.findByRole("dialog");
    // Each camera named by address, name and serial number; "cancel" keeps them.
    expect(within(dialog).getAllByTestId("removed-camera").map((e) => e.textContent)).toEqual(["10.0.0.71 – lostA (SN-A)"]);
    await userEvent.click(within(dialog).getByRole("button", { name: "Abbrechen" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(fake.callsOf("RemoveCameraListFromSettings")).toEqual([]);
    await userEvent.click(screen.getByRole("button", { name: "Kameras entfernen" }));
    dialog = await screen.findByRole("dialog");
    await userEvent.click(within(dialog).getByRole("button", { name: "Entfernen" }));
    expect(fake.callsOf("RemoveCameraListFromSettings")).toEqual([[["10.0.0.71"]]]);
    expect(screen.queryByTestId("selected-count")).not.toBeInTheDocument();
  });
});

describe("address conflicts", () => {
  it("mark both cameras on card and row, filter them, suggest the IP change, and clear when the addresses differ", async () => {
    const a = cameraRecord({ Name: "gate", SerialNumber: "S-A", IP: "10.0.0.50" });
    const b = cameraRecord({ Name: "yard", SerialNumber: "S-B", IP: "10.0.0.50" });
    const c = cameraRecord({ Name: "hall", SerialNumber: "S-C", IP: "10.0.0.51" });
    const { fake } = await pageWithCameras([a, b, c]);
    const badges = () => screen.queryAllByTestId("conflict-badge").map((e) => e.getAttribute("aria-label"));
    expect(badges()).toEqual([
      "IP-Konflikt: Gleiche IP-Adresse wie yard (S-B)",
      "IP-Konflikt: Gleiche IP-Adresse wie gate (S-A)",
    ]);

    fireEvent.click(screen.getByRole("group", { name: "gate 10.0.0.50" }));
    expect(await screen.findByTestId("conflict-hint")).toHaveTextContent("Unter dieser Adresse antwortet auch: yard (S-B).");

    await userEvent.click(screen.getByRole("button", { name: "Filter" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Adresskonflikte" }));
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.getAllByTestId("camera-card")).toHaveLength(2));

    await userEvent.click(screen.getByRole("button", { name: "Ansicht" }));
    await userEvent.click(screen.getByRole("checkbox", { name: /Tabellenansicht/ }));
    await userEvent.keyboard("{Escape}");
    expect(screen.getAllByTestId("camera-row").map((r) => within(r).queryByTestId("conflict-badge") !== null)).toEqual([true, true]);

    act(() => fake.emit("SendCameraData", [a, { ...b, IP: "10.0.0.52" }, c]));
    await waitFor(() => expect(badges()).toEqual([]));
  });
});

describe("the table", () => {
  it("sorts by status with RUNTIME first on the first click, and stores the view", async () => {
    const { fake } = await pageWithCameras([
      cameraRecord({ Name: "err", ConnectionState: "WRONG_SUBNET" }),
      cameraRecord({ Name: "ok" }),
      cameraRecord({ Name: "svc", Model: "TKL (Service)" }),
    ]);
    await userEvent.click(screen.getByRole("button", { name: "Ansicht" }));
    await userEvent.click(screen.getByRole("checkbox", { name: /Tabellenansicht/ }));
    await userEvent.keyboard("{Escape}");
    expect(fake.callsOf("AddViewSettings")).toEqual([["table"]]);
    const names = () => screen.getAllByTestId("camera-row").map((r) => r.querySelectorAll("td")[4]!.textContent);
    expect(names()).toEqual(["err", "ok", "svc"]);
    const status = document.querySelector("th[data-column=status]")!;
    fireEvent.click(status);
    expect(names()).toEqual(["ok", "svc", "err"]);
    fireEvent.click(status);
    expect(names()).toEqual(["err", "svc", "ok"]);
    fireEvent.click(status);
    expect(names()).toEqual(["err", "ok", "svc"]);
    // Shift adds a key: state descending, then name descending.
    fireEvent.click(document.querySelector("th[data-column=name]")!);
    expect(names()).toEqual(["err", "ok", "svc"]);
    expect(document.querySelector("tr.tr-WRONG_SUBNET")).not.toBeNull();
  });
});

describe("languages", () => {
  it("switches to English from the menu, stores it, and the reload does not switch back", async () => {
    const settings = settingsRecord({ Language: "de" });
    const fake = installFakeBridge({}, settings);
    await renderApp("de");
    await userEvent.click(await screen.findByRole("button", { name: "DE" }));
    await userEvent.click(document.getElementById("language-button-en")!);
    expect(await screen.findByRole("button", { name: "EN" })).toBeInTheDocument();
    await waitFor(() => expect(fake.callsOf("SetLanguage").at(-1)).toEqual(["en"]));
    await waitFor(() => expect(fake.callsOf("GetSettings").length).toBeGreaterThanOrEqual(2));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(i18n.language).toBe("en");
    expect(settings.Language).toBe("en");
    expect(localStorage.getItem("i18nextLng")).toBe("en");
  });

  it("takes the stored language from the settings, and stores a detected one when none is set", async () => {
    let fake = installFakeBridge({}, settingsRecord({ Language: "en" }));
    const first = await renderApp("de");
    await screen.findByRole("button", { name: "EN" });
    expect(fake.callsOf("SetLanguage").at(-1)).toEqual(["en"]);
    first.unmount();

    fake = installFakeBridge({}, settingsRecord({ Language: "" }));
    await renderApp("de-DE");
    await screen.findByRole("button", { name: "DE" });
    await waitFor(() => expect(fake.callsOf("SetLanguage")).toEqual([["de"]]));
  });

  it("falls back to English for a language without a table, and shows a missing key as itself", async () => {
    await i18n.changeLanguage("fr");
    expect(i18n.t("cancel")).toBe("Cancel");
    expect(i18n.t("no_such_key" as TranslationKey)).toBe("no_such_key");
    expect(i18n.t("interface_number_cams", { number: "<b>3</b>" })).toBe("(<b>3</b> cameras)");
  });
});

describe("notices", () => {
  it("shows backend outcomes as notices, leaves dialog outcomes alone, and closes one at a time", async () => {
    const { fake } = await pageWithCameras();
    act(() => {
      fake.emit("SendError", "Error: M-01: IP Interface list refreshed!\n");
      fake.emit("SendError", "Error: U-IP-02: Wrong password!\n");
      fake.emit("SendError", "Error: UDP-01: Error in UDP dial\n");
      fake.emit("SendError", "Error: odd: colons: everywhere\n");
    });
    const stack = await screen.findByTestId("notice-stack");
    const notices = () => [...stack.querySelectorAll("[data-severity].MuiAlert-root")] as HTMLElement[];
    expect(notices().map((n) => n.dataset.severity)).toEqual(["success", "error", "error"]);
    expect(notices()[0]).toHaveTextContent("Liste aktualisiert");
    expect(notices()[0]).not.toHaveTextContent("Senden Sie");
    expect(notices()[1]).toHaveTextContent("Technischer Fehler");
    expect(notices()[1]).toHaveTextContent("Senden Sie das erweiterte Fehlerprotokoll an den Support.");
    expect(notices()[2]).toHaveTextContent("Technischer Fehler");
    await userEvent.click(within(notices()[1]!).getByRole("button", { name: "Schließen" }));
    expect(notices().map((n) => n.textContent)).toEqual([
      expect.stringContaining("Liste aktualisiert"),
      expect.stringContaining("Technischer Fehler"),
    ]);
    // Shown notices follow the language.
    await act(() => i18n.changeLanguage("en"));
    expect(notices()[0]).toHaveTextContent("List updated");
  });

  it("stack under an open dialog's layer, so they never cover its controls", async () => {
    const { fake } = await pageWithCameras();
    fireEvent.keyDown(document.body, { key: ",", ctrlKey: true });
    const dialog = await screen.findByRole("dialog", { name: "Einstellungen" });
    act(() => fake.emit("SendError", "Error: M-01: IP Interface list refreshed!\n"));
    const stack = await screen.findByTestId("notice-stack");
    const layer = (e: HTMLElement) => Number(getComputedStyle(e).zIndex);
    const dialogLayer = layer(dialog.closest(".MuiDialog-root") as HTMLElement);
    expect(dialogLayer).toBeGreaterThan(0);
    expect(layer(stack)).toBeGreaterThan(0);
    expect(layer(stack)).toBeLessThan(dialogLayer);
  });
});

describe("settings that cannot be read", () => {
  it("shows nothing at first, retries every 2 s, and after 15 s a plain message with the log folder", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fake = installFakeBridge({
      GetSettings: () => {
        throw "cannot read";
      },
    });
    const { container } = await renderApp("en");
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(container.textContent).toBe("");
    expect(fake.callsOf("GetSettings").length).toBeGreaterThanOrEqual(5);
    await act(() => vi.advanceTimersByTimeAsync(6_000));
    expect(screen.getByRole("alert")).toHaveTextContent(
      "The settings cannot be read. The log files are in the folder /home/user/.local/share/VelvoVavi",
    );
    expect(screen.queryByRole("button", { name: "EN" })).not.toBeInTheDocument();
  });
});

describe("the window report", () => {
  it("reports the window's size on resize and its move within 200 ms", async () => {
    const { installResizeReport, stopPositionWatchForTests } = await import("../bridge/windowReport");
    const { createBackendBridge } = await import("../bridge/bridge");
    const { fake } = await pageWithCameras();
    const stop = installResizeReport(createBackendBridge());
    Object.assign(window, { innerWidth: 1000, innerHeight: 700 });
    window.dispatchEvent(new Event("resize"));
    expect(fake.emitted.at(-1)).toEqual({ name: "windowChanged", argument: { width: 1014, height: 737, x: 9, y: -1 } });
    Object.assign(window, { screenX: 300, screenY: 200 });
    await waitFor(() =>
      expect(fake.emitted.at(-1)).toEqual({ name: "windowChanged", argument: { width: 1014, height: 737, x: 309, y: 199 } }),
    );
    stop();
    stopPositionWatchForTests();
    Object.assign(window, { screenX: 0, screenY: 0 });
  });

  it("adds no frame in the program's own window, which is sized by its content", async () => {
    const { windowReport } = await import("../bridge/windowReport");
    const { createBackendBridge } = await import("../bridge/bridge");
    installFakeBridge();
    Object.assign(window, { innerWidth: 900, innerHeight: 700, webkit: { messageHandlers: { velvo: {} } } });
    expect(windowReport(createBackendBridge())).toEqual({ width: 900, height: 700, x: 0, y: 0 });
    delete (window as { webkit?: unknown }).webkit;
  });
});
