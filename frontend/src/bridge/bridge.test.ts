import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { backendOperations, createBackendBridge } from "./bridge";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the bridge", () => {
  it("sends each operation to its backend method with the backend's argument order", async () => {
    const fake = installFakeBridge();
    const bridge = createBackendBridge();
    await bridge.changeIPAddress("SN1", "UID1", true, "10.0.0.9", "255.255.255.0", "10.0.0.1", "secret");
    await bridge.setView("table");
    await bridge.removeCameraList(["10.0.0.1", "10.0.0.2"]);
    await bridge.addCamera("10.0.0.3", false);
    expect(fake.calls).toEqual([
      { method: "ChangeIPAddress", args: ["SN1", "UID1", "10.0.0.9", "255.255.255.0", "10.0.0.1", "secret", true] },
      { method: "AddViewSettings", args: ["table"] },
      { method: "RemoveCameraListFromSettings", args: [["10.0.0.1", "10.0.0.2"]] },
      { method: "AddCameraOverIP", args: ["10.0.0.3", false] },
    ]);
  });

  it("names a backend method for every operation", () => {
    for (const [name, op] of Object.entries(backendOperations)) expect(op.method, name).toMatch(/^[A-Z][A-Za-z]+$/);
  });

  it("rejects, and says so on the console, when the runtime is missing", async () => {
    delete window.velvo;
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(createBackendBridge().getSettings()).rejects.toBeInstanceOf(Error);
    expect(error).toHaveBeenCalledWith("Error on backend function GetSettings", expect.any(Error));
  });

  it("passes a backend error through as the call's rejection, and events both ways", async () => {
    const fake = installFakeBridge({
      SaveSettingsFile: () => {
        throw "the dialog failed";
      },
    });
    const bridge = createBackendBridge();
    await expect(bridge.saveSettingsFile("{}")).rejects.toBe("the dialog failed");
    const seen: unknown[] = [];
    const off = bridge.EventsOn("SendError", (t) => seen.push(t));
    fake.emit("SendError", "Error: M-01: x\n");
    off();
    fake.emit("SendError", "Error: M-02: y\n");
    expect(seen).toEqual(["Error: M-01: x\n"]);
    bridge.EventsEmit("windowChanged", { width: 1, height: 2, x: 3, y: 4 });
    expect(fake.emitted).toEqual([{ name: "windowChanged", argument: { width: 1, height: 2, x: 3, y: 4 } }]);
  });
});
