// The user menu and its keyboard shortcuts: which dialog opens, one at a time.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";

async function page(language = "en") {
  const fake = installFakeBridge();
  await renderApp(language);
  await screen.findByRole("button", { name: language === "en" ? "User menu" : "Benutzermenü" });
  return fake;
}

const openDialog = () => document.querySelector("#settings-dialog, #about-dialog")?.id ?? null;

describe("the user menu", () => {
  it("opens the settings or the about dialog, and closing either opens neither", async () => {
    await page("de");
    fireEvent.click(screen.getByRole("button", { name: "Benutzermenü" }));
    const menu = await screen.findByRole("menu");
    const settingsEntry = within(menu).getByRole("menuitem", { name: /Einstellungen/ });
    expect(settingsEntry).toHaveTextContent("Einstellungen" + "Strg" + ",");
    expect(within(menu).getByRole("menuitem", { name: /Über/ })).toHaveTextContent("Über" + "Strg" + "A");
    fireEvent.click(settingsEntry);
    await waitFor(() => expect(screen.queryByRole("menu")).not.toBeInTheDocument());
    expect(openDialog()).toBe("settings-dialog");
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Schließen" }));
    await waitFor(() => expect(openDialog()).toBeNull());

    fireEvent.click(screen.getByRole("button", { name: "Benutzermenü" }));
    fireEvent.click(await screen.findByRole("menuitem", { name: /Über/ }));
    await waitFor(() => expect(openDialog()).toBe("about-dialog"));
  });

  it("opens a dialog on Control with ',' or 'A' (Shift not held), and leaves other keys alone", async () => {
    await page();
    // Keys that open nothing keep their default action.
    for (const keys of [
      { key: "A", ctrlKey: true, shiftKey: true },
      { key: ",", ctrlKey: true, shiftKey: true },
      { key: "a" },
      { key: "b", ctrlKey: true },
    ]) {
      expect(fireEvent.keyDown(document.body, keys), JSON.stringify(keys)).toBe(true);
    }
    expect(openDialog()).toBeNull();
    // Those that open one do not (Control+A selects no text).
    for (const [keys, dialog] of [
      [{ key: ",", ctrlKey: true }, "settings-dialog"],
      [{ key: "a", ctrlKey: true }, "about-dialog"],
      [{ key: ",", ctrlKey: true }, "settings-dialog"],
      [{ key: "A", ctrlKey: true }, "about-dialog"],
    ] as const) {
      expect(fireEvent.keyDown(document.body, keys), JSON.stringify(keys)).toBe(false);
      // One at a time: the shortcut swaps an open dialog for its own.
      await waitFor(() => expect(document.querySelectorAll("#settings-dialog, #about-dialog")).toHaveLength(1));
      expect(openDialog()).toBe(dialog);
    }
  });
});

describe("the about dialog", () => {
  it("names the program, its maker and years, its version, and saves the licences", async () => {
    const fake = await page();
    fireEvent.keyDown(document.body, { key: "a", ctrlKey: true });
    const about = await screen.findByRole("dialog");
    expect(within(about).getByText("Velvo Vuzo Device Manager")).toBeInTheDocument();
    expect(within(about).getByText(`© 2024–${new Date().getFullYear()} Brelm`)).toBeInTheDocument();
    expect(within(about).getByText("Version: 1.1.0")).toBeInTheDocument();
    // No close cross: its button closes it (and Escape, tested with the keyboard).
    expect(within(about).getAllByRole("button").map((b) => b.textContent)).toEqual(["Download licenses", "Close"]);
    fireEvent.click(within(about).getByRole("button", { name: "Download licenses" }));
    expect(fake.callsOf("SaveLicensesFile")).toEqual([[]]);
    fireEvent.click(document.querySelector(".MuiBackdrop-root")!);
    expect(openDialog()).toBe("about-dialog");
    fireEvent.click(within(about).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(openDialog()).toBeNull());
  });
});
