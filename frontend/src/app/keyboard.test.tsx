// The page without a mouse: a card opens its details from the keyboard and
// hands the focus to the panel, so the IP change is reachable; Enter sends
// the add-camera form; Escape closes the about dialog.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { cameraRecord, installFakeBridge } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";

const FIRST_LIST = { timeout: 10_000 };

async function cards(language = "en") {
  const fake = installFakeBridge({
    GetCameraData: () => [
      cameraRecord({ Name: "front", SerialNumber: "SN-F", IP: "10.0.0.21" }),
      cameraRecord({ Name: "back", SerialNumber: "SN-B", IP: "10.0.0.22" }),
    ],
  });
  await renderApp(language);
  await screen.findAllByTestId("camera-card", {}, FIRST_LIST);
  return fake;
}

const card = (name: string) => screen.getByRole("group", { name });

describe("the cards from the keyboard", () => {
  it.each([
    ["Enter", "{Enter}"],
    ["Space", " "],
  ])("%s on a focused card opens its details and moves the focus there; Tab reaches the IP change", async (_, key) => {
    await cards();
    // Reached with Tab like every control, named by camera and address.
    const front = card("front 10.0.0.21");
    expect(front).toHaveAttribute("tabindex", "0");
    act(() => front.focus());
    await userEvent.keyboard(key);
    const panel = screen.getByRole("region", { name: "Camera details" });
    expect(panel).toHaveTextContent("10.0.0.21");
    expect(front).toHaveAttribute("data-details", "shown");
    expect(panel).toHaveFocus();
    await userEvent.tab();
    const pencil = within(panel).getByRole("button", { name: "Change IP address and network settings" });
    expect(pencil).toHaveFocus();
    await userEvent.keyboard("{Enter}");
    expect(await screen.findByRole("dialog", { name: "Change network settings – front (SN-F)" })).toBeInTheDocument();
  });

  it("leaves Enter on a card's own buttons to them", async () => {
    const fake = await cards();
    const star = within(card("back 10.0.0.22")).getByRole("button", { name: "Mark as favorite" });
    act(() => star.focus());
    await userEvent.keyboard("{Enter}");
    expect(fake.callsOf("SetFavoriteStatus")).toEqual([["SN-B", true]]);
    expect(screen.getByRole("region", { name: "Camera details" })).toHaveTextContent("No camera selected.");
  });
});

describe("Enter in the add-camera form", () => {
  it.each([
    ["10.0.9.9", [["10.0.9.9", false]]],
    ["10.0.9", []], // not an address yet
    ["10.0.0.21", []], // already shown
  ])("with %s sends %j", async (address, sent) => {
    const fake = await cards();
    await userEvent.click(screen.getByRole("button", { name: "Add camera" }));
    const dialog = await screen.findByRole("dialog", { name: "Add missing camera" });
    const field = within(dialog).getByRole("textbox", { name: "IP address" });
    expect(field).toHaveFocus();
    await userEvent.type(field, `${address}{Enter}`);
    expect(fake.callsOf("AddCameraOverIP")).toEqual(sent);
    if (sent.length > 0) {
      act(() => fake.emit("SendError", "Error: U-AC-03: Camera added\n"));
      expect(await within(dialog).findByText("Camera added")).toBeInTheDocument();
    }
  });
});

describe("the about dialog", () => {
  it("closes on Escape, and still not on a click beside it", async () => {
    await cards();
    fireEvent.keyDown(document.body, { key: "a", ctrlKey: true });
    const about = await screen.findByRole("dialog");
    expect(about.closest("#about-dialog")).not.toBeNull();
    fireEvent.click(document.querySelector(".MuiBackdrop-root")!);
    expect(screen.getByRole("dialog")).toBe(about);
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
  });
});
