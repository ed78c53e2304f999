// What a screen reader meets on the German page: landmarks and a heading,
// names for every control and column in German, dialogs named, and forms
// that are not dressed up as menus.
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { cameraRecord, installFakeBridge, settingsRecord } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";

const FIRST_LIST = { timeout: 10_000 };

async function germanPage(view: "card" | "table" = "card") {
  installFakeBridge({
    GetSettings: () => JSON.stringify(settingsRecord({ View: view })),
    GetCameraData: () => [
      cameraRecord({ IP: "10.0.0.20", Name: "gate" }),
      // Lost: removable, selectable, with a status icon.
      cameraRecord({ IP: "10.0.0.21", Name: "yard", Favorite: true, Timestamp: Date.now() - 60_000 }),
    ],
  });
  await renderApp("de");
  await screen.findAllByTestId(view === "card" ? "camera-card" : "camera-row", {}, FIRST_LIST);
}

describe("the German page for a screen reader", () => {
  it("has a main landmark with the page's level-one heading", async () => {
    await germanPage();
    expect(within(screen.getByRole("main")).getByRole("heading", { level: 1 })).toHaveTextContent("Velvo Vuzo Device Manager");
  });

  it("names cards' controls in German, and adorns the web page button with an image that says nothing", async () => {
    await germanPage();
    expect(screen.getByRole("checkbox", { name: "10.0.0.21 auswählen" })).toBeInTheDocument();
    expect(screen.queryByRole("img", { name: "OpenInBrowser" })).not.toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: "Kamerasoftware öffnen" }).length).toBeGreaterThan(0);
  });

  it("names every column of the table, and the status icons in it", async () => {
    await germanPage("table");
    const headers = screen.getAllByRole("columnheader");
    expect(headers.length).toBe(13);
    for (const header of headers) expect(header.textContent?.trim(), header.dataset.column).not.toBe("");
    expect(screen.getByRole("img", { name: "Unerreichbar" })).toHaveAttribute("data-testid", "status-label");
  });

  it("offers the filter and the view as named dialogs of check boxes, not as menus", async () => {
    await germanPage();
    for (const name of ["Filter", "Ansicht"]) {
      await userEvent.click(screen.getByRole("button", { name }));
      const popup = await screen.findByRole("dialog", { name });
      expect(within(popup).getAllByRole("checkbox").length).toBeGreaterThan(0);
      expect(screen.queryByRole("menu")).not.toBeInTheDocument();
      await userEvent.keyboard("{Escape}");
      await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    }
  });

  it("names the about dialog", async () => {
    await germanPage();
    await userEvent.keyboard("{Control>}a{/Control}");
    expect(await screen.findByRole("dialog", { name: "Über" })).toBeInTheDocument();
  });

  it("says in German what the password's eye does", async () => {
    await germanPage();
    await userEvent.click(screen.getAllByTestId("camera-card").find((card) => card.dataset.ip === "10.0.0.20")!);
    await userEvent.click(within(screen.getByTestId("details-panel")).getByRole("button", { name: /IP-Adresse und Netzwerkeinstellungen ändern/ }));
    const dialog = await screen.findByRole("dialog");
    await userEvent.click(within(dialog).getByRole("button", { name: "Passwort anzeigen" }));
    expect(within(dialog).getByRole("button", { name: "Passwort verbergen" })).toBeInTheDocument();
  });
});
