// The assistant's screens as the backend's answers move it, and its refusal
// to close while a request is out.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { cameraRecord, installFakeBridge } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";

// The whole page's first render may take a while on a busy machine.
const FIRST_LIST = { timeout: 10_000 };

async function openAssistant(language = "en") {
  const fake = installFakeBridge({ GetCameraData: () => [cameraRecord({ IP: "10.0.0.20", Name: "gate" })] });
  await renderApp(language);
  await screen.findByTestId("camera-card", {}, FIRST_LIST);
  await userEvent.click(screen.getByRole("button", { name: language === "en" ? "Add camera" : "Kamera hinzufügen" }));
  const dialog = await screen.findByRole("dialog");
  const address = within(dialog).getByRole("textbox");
  return { fake, dialog, address };
}

const addButton = (dialog: HTMLElement) => within(dialog).getByRole("button", { name: "Add camera" });
const screenOf = (dialog: HTMLElement) => dialog.querySelector("[data-testid^=assistant-]")!.getAttribute("data-testid");

describe("the add camera assistant", () => {
  it("refuses a shown address before asking, and cannot be closed while a request is out", async () => {
    const { fake, dialog, address } = await openAssistant();
    fireEvent.change(address, { target: { value: "10.0.0.20" } });
    expect(within(dialog).getByText("A camera with this IP address is already displayed")).toBeInTheDocument();
    expect(addButton(dialog)).toBeDisabled();
    fireEvent.change(address, { target: { value: "10.0.9.300" } });
    expect(addButton(dialog)).toBeDisabled();

    fireEvent.change(address, { target: { value: "10.0.9.30" } });
    await userEvent.click(addButton(dialog));
    expect(fake.callsOf("AddCameraOverIP")).toEqual([["10.0.9.30", false]]);
    // Pending: no cross, and Escape does nothing.
    expect(within(dialog).queryByRole("button", { name: "Close" })).not.toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    // Another text is not the assistant's answer.
    act(() => fake.emit("SendError", "Error: U-IP-03: IP change done\n"));
    expect(within(dialog).queryByRole("button", { name: "Close" })).not.toBeInTheDocument();

    act(() => fake.emit("SendError", "Error: U-AC-04: User adds camera but technical error!\n"));
    expect(screenOf(dialog)).toBe("assistant-add_camera_error");
    expect(dialog).toHaveTextContent("The camera could not be added. Try again. Contact support if the issue persists.");
    // The close cross is back.
    await userEvent.click(within(dialog).getAllByRole("button", { name: "Close" })[0]!);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    // The outcome codes never became notices.
    expect(screen.queryByTestId("notice-stack")?.textContent ?? "").toBe("");
  });

  it("offers to add a camera that does not answer, keeps the address when going back, and ends on success", async () => {
    const { fake, dialog, address } = await openAssistant("de");
    fireEvent.change(address, { target: { value: "192.168.7.9" } });
    await userEvent.click(within(dialog).getByRole("button", { name: "Kamera hinzufügen" }));
    act(() => fake.emit("SendError", "Error: U-AC-02: User adds camera which is not reachable!\n"));
    expect(screenOf(dialog)).toBe("assistant-add_non_reachable_cam");
    expect(dialog).toHaveTextContent("Die Kamera mit der IP-Adresse 192.168.7.9 antwortet nicht.");
    expect(dialog).toHaveTextContent('als "Unerreichbar" angezeigt');

    await userEvent.click(within(dialog).getByRole("button", { name: "Zurück" }));
    expect(within(dialog).getByRole("textbox")).toHaveValue("192.168.7.9");
    await userEvent.click(within(dialog).getByRole("button", { name: "Kamera hinzufügen" }));
    act(() => fake.emit("SendError", "Error: U-AC-02: User adds camera which is not reachable!\n"));

    await userEvent.click(within(dialog).getByRole("button", { name: "Trotzdem hinzufügen" }));
    expect(fake.callsOf("AddCameraOverIP").at(-1)).toEqual(["192.168.7.9", true]);
    expect(within(dialog).getByRole("button", { name: "Zurück" })).toBeDisabled();
    act(() => fake.emit("SendError", "Error: U-AC-03: User adds camera successfully\n"));
    expect(screenOf(dialog)).toBe("assistant-add_camera_success");
    expect(dialog).toHaveTextContent("Kamera wurde hinzugefügt");
  });

  it("says so when the camera is already known to the backend", async () => {
    const { fake, dialog, address } = await openAssistant();
    fireEvent.change(address, { target: { value: "10.0.0.99" } });
    await userEvent.click(addButton(dialog));
    act(() => fake.emit("SendError", "Error: U-AC-01: User adds custom camera which is already found!\n"));
    expect(screenOf(dialog)).toBe("assistant-add_found_cam");
    expect(dialog).toHaveTextContent("This camera has already been added");
    await userEvent.click(within(dialog).getAllByRole("button", { name: "Close" }).at(-1)!);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    // A new opening starts afresh.
    await userEvent.click(screen.getByRole("button", { name: "Add camera" }));
    expect(within(await screen.findByRole("dialog")).getByRole("textbox")).toHaveValue("");
  });
});
