// The overview in small windows: the table fits 1,280 px, and the details
// panel gives way to the cards under 1,000 px.
import { describe, expect, it } from "vitest";
import { detailsPanelLayout, NARROW_PANEL_WIDTH, PANEL_SPACE, PANEL_WIDTH } from "../camera/details/SingleCameraMenu";
import { cardColumns } from "./CameraCards";
import { columns, DISPLAY_SIDE_SPACE } from "./CameraTable";

// The widest scroll bar the display may draw (Chromium's classic one).
const SCROLL_BAR = 17;

describe("the overview in small windows", () => {
  it("lays the table's columns out within a window 1,280 px wide", () => {
    const least = columns.reduce((sum, c) => sum + (c.size ?? 0), 0);
    expect(least + 2 * DISPLAY_SIDE_SPACE + SCROLL_BAR).toBeLessThanOrEqual(1280);
  });

  it.each([
    // narrow window, camera chosen, panel, columns of cards in 760 px
    [false, false, { width: PANEL_WIDTH, space: PANEL_SPACE }, 2],
    [false, true, { width: PANEL_WIDTH, space: PANEL_SPACE }, 2],
    [true, false, null, 4],
    [true, true, { width: NARROW_PANEL_WIDTH, space: 230 }, 3],
  ])("narrow %s, chosen %s: panel %j, %i columns of cards", (narrow, chosen, panel, cardsIn760) => {
    const layout = detailsPanelLayout(narrow, chosen);
    expect(layout).toEqual(panel);
    expect(cardColumns(760, layout?.space ?? 0)).toBe(cardsIn760);
    // The panel (20 px from the window's edge) never covers the cards.
    if (layout) expect(layout.width + 20).toBeLessThanOrEqual(layout.space);
  });
});
