// A call the program refuses: the change the user made stays on screen
// (no roll-back of the page's own), the console says what failed and why,
// and no notice appears (notices are the backend's SendError texts alone).
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import en from "../i18n/en.json";
import { cameraRecord, installFakeBridge, settingsRecord, type FakeBridge } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";

const FIRST_LIST = { timeout: 10_000 };
const refused = new Error("refused by the program");
const refuse = () => {
  throw refused;
};

let consoleError: MockInstance<typeof console.error>;
beforeEach(() => {
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => consoleError.mockRestore());

const card = () => screen.getAllByTestId("camera-card")[0]!;

describe("a refused call", () => {
  it.each<[string, string, () => Promise<void>, (fake: FakeBridge) => Promise<void>]>([
    [
      "SetFavoriteStatus",
      "Storing a favourite failed:",
      () => userEvent.click(within(card()).getByRole("button", { name: en.favorite_button_tooltip })),
      // The mark stays until the backend's next list says otherwise.
      async () => expect(within(card()).getByRole("button", { name: en.favorite_button_tooltip })).toHaveAttribute("aria-pressed", "true"),
    ],
    [
      "AddViewSettings",
      "Storing the view failed:",
      async () => {
        await userEvent.click(screen.getByRole("button", { name: en.view }));
        await userEvent.click(screen.getByRole("checkbox", { name: new RegExp(en.view_table) }));
        await userEvent.keyboard("{Escape}");
      },
      async () => expect(await screen.findAllByTestId("camera-row")).not.toHaveLength(0),
    ],
    [
      "ChangeFirewallHintState",
      "Storing the firewall hint's setting failed:",
      () => userEvent.click(within(document.getElementById("firewall-hint")!).getByRole("button", { name: en.button_close })),
      // The settings are read again, and the backend still shows the hint.
      async (fake) => {
        await waitFor(() => expect(fake.callsOf("GetSettings").length).toBeGreaterThan(1));
        expect(await screen.findByText(en.firewall_display_FW_NOT_SET)).toBeInTheDocument();
      },
    ],
    [
      "OpenBrowser",
      "Opening the camera's web page failed:",
      () => userEvent.click(within(card()).getByRole("button", { name: en.open_camera })),
      async () => {},
    ],
  ])("%s: says so in the console, with its reason", async (method, text, act, after) => {
    const fake = installFakeBridge(
      { GetCameraData: () => [cameraRecord({ Model: "TKL-200" })], GetFirewallRuleApp: () => ({ rule: "FW_NOT_SET", flag: "FW_NOT_SET" }), [method]: refuse },
      settingsRecord({ ShowFirewallHint: true }),
    );
    await renderApp("en");
    await screen.findAllByTestId("camera-card", {}, FIRST_LIST);
    await act();
    await waitFor(() => expect(consoleError).toHaveBeenCalledWith(text, refused));
    expect(fake.callsOf(method)).toHaveLength(1);
    await after(fake);
    expect(screen.queryByTestId("notice-stack")).not.toBeInTheDocument();
  });
});
