import { describe, expect, it } from "vitest";
import { Camera } from "../camera/camera";
import { cameraRecord, settingsRecord } from "../test/fakeBridge";
import { shownOrder } from "./shownOrder";

const cam = (name: string, interfaceIP: string, favorite = false) =>
  Camera.fromBackend(cameraRecord({ Name: name, InterfaceIP: interfaceIP, Favorite: favorite }));

describe("shownOrder", () => {
  const interfaces = {
    ...settingsRecord().Interfaces,
    "10.0.1.1": { IP: "10.0.1.1", Port: 15055, Enabled: true, PortRange: [15055, 15155], Netmask: "255.255.255.0" },
  };
  // In the order the backend listed them.
  const listed = [cam("b", "10.0.1.1"), cam("c", "10.0.0.1"), cam("a", "10.0.1.1", true), cam("hand", ""), cam("d", "10.0.0.1")];

  it.each([
    ["cards", "card", false, [], ["a", "b", "c", "hand", "d"]],
    ["cards by interface: hand-added first, then the settings' order", "card", true, [], ["hand", "c", "d", "a", "b"]],
    ["table by name, descending", "table", true, [{ id: "name", desc: true }], ["hand", "d", "c", "b", "a"]],
    ["table unsorted", "table", false, [], ["b", "c", "a", "hand", "d"]],
  ] as const)("%s", (_, view, group, sorting, names) => {
    expect(shownOrder(listed, view, group, interfaces, [...sorting]).map((c) => c.name)).toEqual(names);
  });
});
