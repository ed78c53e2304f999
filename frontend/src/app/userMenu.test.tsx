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

  it.each([
    [{ key: ",", ctrlKey: true }, "settings-dialog"],
    [{ key: "a", ctrlKey: true }, "about-dialog"],
    [{ key: "A", ctrlKey: true }, "about-dialog"],
    [{ key: "A", ctrlKey: true, shiftKey: true }, null],
    [{ key: ",", ctrlKey: true, shiftKey: true }, null],
    [{ key: "a" }, null],
    [{ key: "b", ctrlKey: true }, null],
  ])("on %o opens %s, and takes the key's default action only then", async (keys, dialog) => {
    await page();
    const notPrevented = fireEvent.keyDown(document.body, keys);
    expect(notPrevented).toBe(dialog === null);
    if (dialog) await waitFor(() => expect(openDialog()).toBe(dialog));
    else expect(openDialog()).toBeNull();
  });

  it("shows one dialog at a time: a shortcut while one is open swaps it", async () => {
    await page();
    fireEvent.keyDown(document.body, { key: ",", ctrlKey: true });
    await waitFor(() => expect(openDialog()).toBe("settings-dialog"));
    fireEvent.keyDown(document.body, { key: "a", ctrlKey: true });
    await waitFor(() => expect(document.querySelectorAll("#settings-dialog, #about-dialog")).toHaveLength(1));
    expect(openDialog()).toBe("about-dialog");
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
    // No close cross: only its button closes it.
    expect(within(about).getAllByRole("button").map((b) => b.textContent)).toEqual(["Download licenses", "Close"]);
    fireEvent.click(within(about).getByRole("button", { name: "Download licenses" }));
    expect(fake.callsOf("SaveLicensesFile")).toEqual([[]]);
    fireEvent.keyDown(about, { key: "Escape" });
    expect(openDialog()).toBe("about-dialog");
    fireEvent.click(within(about).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(openDialog()).toBeNull());
  });
});
