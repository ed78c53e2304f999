// What the search redraws: only what its result changed, in both views.
import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Camera } from "../camera/camera";
import { cameraRecord, installFakeBridge, settingsRecord } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";

const FIRST_LIST = { timeout: 10_000 };
// The cache tells its observers on a later tick.
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 30)));

afterEach(() => {
  vi.restoreAllMocks();
});

describe.each([
  ["card", "camera-card"],
  ["table", "camera-row"],
])("searching in the %s view", (view, testId) => {
  it("redraws no camera for a keystroke that keeps the result, and keeps the element of every camera that stays", async () => {
    // The first camera goes with the search "hall"; every other one moves
    // up by one place, in the cards into another row at each row's start,
    // and the first one not drawn before comes into view.
    const records = Array.from({ length: 100 }, (_, i) =>
      cameraRecord({ IP: `10.0.0.${i + 20}`, Name: `cam-${i}`, Location: i === 0 ? "attic" : "hall" }),
    );
    installFakeBridge({ GetCameraData: () => records }, settingsRecord({ View: view }));
    await renderApp("en");
    await screen.findAllByTestId(testId, {}, FIRST_LIST);
    await settle();
    const drawn = () => new Map(screen.getAllByTestId(testId).map((e) => [e.getAttribute("data-ip")!, e]));
    const before = drawn();

    fireEvent.click(screen.getByRole("button", { name: "Filter" }));
    const search = within(await screen.findByRole("dialog", { name: "Filter" })).getByRole("textbox", { name: /Details/ });
    const drawing = vi.spyOn(Camera.prototype, "isInRuntime");
    // Every address holds "10.0": the result stays as it was.
    fireEvent.change(search, { target: { value: "10.0" } });
    await settle();
    expect(drawing).not.toHaveBeenCalled();

    fireEvent.change(search, { target: { value: "hall" } });
    await settle();
    // The camera that came into view, and no other.
    expect(new Set(drawing.mock.contexts.map((c) => (c as Camera).ip)).size).toBe(1);
    const after = drawn();
    expect(after.has("10.0.0.20")).toBe(false);
    const moved = [...after].filter(([ip]) => before.has(ip));
    expect(moved.length).toBeGreaterThan(10);
    for (const [ip, element] of moved) expect(element, ip).toBe(before.get(ip));
  }, 60_000);
});
