// The firewall pair as the user meets it: the start-up decision, the restart
// request, the hint above the display, and the texts for each system.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import en from "../i18n/en.json";
import { installFakeBridge, settingsRecord } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";
import { FirewallHint } from "./FirewallHint";

afterEach(() => {
  vi.useRealTimers();
});

type Answer = { rule: string; flag: string; system?: string };

// The backend's answer can change under the page, as the real one does.
function bridgeAnswering(answer: Answer, settings = settingsRecord()) {
  const state = { answer };
  const fake = installFakeBridge({ GetFirewallRuleApp: () => state.answer }, settings);
  return { fake, state };
}

const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("the firewall decision", () => {
  it("asks every 5 s while undecided, and 'do not set' ends the asking and the dialog", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { fake, state } = bridgeAnswering({ rule: "FW_NOT_SET", flag: "FW_NOT_DECIDED" });
    await renderApp("en");
    const dialog = await screen.findByRole("dialog", { name: /Set firewall rule/ });
    expect(within(dialog).getByText(/Administrator privileges are required to configure the Windows Firewall rule/)).toBeInTheDocument();
    // Its explanation keeps its two lines.
    expect(within(dialog).getByText(/^Firewalls can restrict/).textContent).toContain("network.\nBy setting");
    const before = fake.callsOf("GetFirewallRuleApp").length;
    await tick(10_000);
    expect(fake.callsOf("GetFirewallRuleApp").length).toBe(before + 2);

    state.answer = { rule: "FW_NOT_SET", flag: "FW_NOT_SET" };
    fireEvent.click(within(dialog).getByRole("button", { name: "Do not set rule" }));
    expect(fake.callsOf("NotSetFirewallRuleApp")).toEqual([[]]);
    await tick(100);
    expect(screen.queryByRole("dialog", { name: /Set firewall rule/ })).not.toBeInTheDocument();
    const settled = fake.callsOf("GetFirewallRuleApp").length;
    await tick(20_000);
    expect(fake.callsOf("GetFirewallRuleApp").length).toBe(settled);
  });

  it("'set rule' asks to quit 2 s later, whatever the backend says meanwhile, and the quit button quits", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { fake } = bridgeAnswering({ rule: "FW_NOT_SET", flag: "FW_NOT_DECIDED" });
    await renderApp("de");
    const dialog = await screen.findByRole("dialog", { name: /Firewall-Regel setzen/ });
    fireEvent.click(within(dialog).getByRole("button", { name: "Regel setzen" }));
    expect(fake.callsOf("AddFirewallRuleApp")).toEqual([[]]);
    await tick(1_900);
    expect(screen.queryByRole("dialog", { name: "Neustart erforderlich" })).not.toBeInTheDocument();
    await tick(200);
    const close = screen.getByRole("dialog", { name: "Neustart erforderlich" });
    expect(within(close).getByText(/Die Firewall-Einstellungen wurden verändert/)).toBeInTheDocument();
    // The backend still says undecided; the page keeps its restart request.
    await tick(10_000);
    expect(screen.getByRole("dialog", { name: "Neustart erforderlich" })).toBeInTheDocument();
    expect(screen.queryByRole("dialog", { name: /Firewall-Regel setzen/ })).not.toBeInTheDocument();
    fireEvent.click(within(close).getByRole("button", { name: "Anwendung beenden" }));
    expect(fake.callsOf("CloseApplication")).toEqual([[]]);
  });

  it("does not appear where the firewall cannot be handled", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { fake } = bridgeAnswering({ rule: "FW_NOT_SUPPORTED", flag: "FW_NOT_DECIDED" });
    await renderApp("en");
    await tick(6_000);
    expect(fake.callsOf("GetFirewallRuleApp").length).toBeGreaterThan(1);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it.each([
    [undefined, "Administrator privileges are required to configure the Windows Firewall rule."],
    ["windows", "Administrator privileges are required to configure the Windows Firewall rule."],
    ["linux", "Administrator privileges are required to set the firewall rule; the system will ask for your password."],
  ])("names the firewall of the system the backend reports (%s)", async (system, text) => {
    bridgeAnswering({ rule: "FW_NOT_SET", flag: "FW_NOT_DECIDED", system });
    await renderApp("en");
    const dialog = await screen.findByRole("dialog", { name: /Set firewall rule/ });
    expect(within(dialog).getByText(text)).toBeInTheDocument();
  });
});

describe("the firewall hint", () => {
  it("shows the state, closes for good by its cross, and returns with the setting", async () => {
    const { fake } = bridgeAnswering(
      { rule: "FW_NOT_SET", flag: "FW_NOT_SET" },
      settingsRecord({ ShowFirewallHint: true }),
    );
    await renderApp("en");
    const text = "Set the firewall rule so that the Velvo Vuzo Device Manager can find cameras.";
    const hint = await screen.findByText(text);
    fireEvent.click(within(hint.closest("#firewall-hint") as HTMLElement).getByRole("button", { name: "Close" }));
    expect(fake.callsOf("ChangeFirewallHintState")).toEqual([[false]]);
    await waitFor(() => expect(screen.queryByText(text)).not.toBeInTheDocument());

    fireEvent.keyDown(document.body, { key: ",", ctrlKey: true });
    const settings = await screen.findByRole("dialog", { name: "Settings" });
    fireEvent.click(within(settings).getByRole("switch", { name: "Display network security information" }));
    expect(fake.callsOf("ChangeFirewallHintState")).toEqual([[false], [true]]);
    // Once in the settings' state box, once above the display.
    await waitFor(() => expect(screen.getAllByText(text)).toHaveLength(2));
  });
});

describe("the firewall hint on its own", () => {
  it.each([
    ["FW_NOT_SET", "firewall_display_FW_NOT_SET"],
    // A state this page does not know reads as an error.
    ["FW_SOMETHING_NEW", "firewall_display_FW_ERROR"],
  ])("shows the rule %s as %s, and its cross asks to hide it", async (rule, key) => {
    installFakeBridge({ GetFirewallRuleApp: () => ({ rule, flag: "FW_NOT_SET" }) });
    const onClose = vi.fn();
    await renderApp("en", <FirewallHint show onClose={onClose} />);
    await waitFor(() => expect(document.getElementById("firewall-hint")).toHaveTextContent(en[key as keyof typeof en]));
    fireEvent.click(within(document.getElementById("firewall-hint")!).getByRole("button", { name: en.button_close }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
