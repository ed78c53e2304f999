import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import i18n from "../i18n/i18n";
import { ConfirmDialog } from "./ConfirmDialog";
import { PopUp } from "./PopUp";

describe("dialog frames", () => {
  it("PopUp closes by its cross, Escape and the backdrop, all through the caller's action", async () => {
    await i18n.changeLanguage("de");
    const onClose = vi.fn();
    render(
      <PopUp open title="Titel" onClose={onClose} width={500}>
        body
      </PopUp>,
    );
    await userEvent.click(screen.getByRole("button", { name: "Schließen" }));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    fireEvent.click(document.querySelector(".MuiBackdrop-root")!);
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it("ConfirmDialog ends only through its two buttons", async () => {
    await i18n.changeLanguage("en");
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(<ConfirmDialog open title="Quit?" text="Really?" confirmLabel="Quit" onConfirm={onConfirm} onCancel={onCancel} />);
    expect(screen.queryByRole("button", { name: "Close" })).not.toBeInTheDocument();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    fireEvent.click(document.querySelector(".MuiBackdrop-root")!);
    expect(onCancel).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await userEvent.click(screen.getByRole("button", { name: "Quit" }));
    expect([onCancel.mock.calls.length, onConfirm.mock.calls.length]).toEqual([1, 1]);
  });
});
