import { describe, expect, it } from "vitest";
import { Camera } from "../camera/camera";
import {
  favouritesFirst,
  filterCameras,
  groupCamerasByInterface,
  initialFilterSelectState,
  interfaceSummary,
  isFilterActive,
  pruneSelection,
  type FilterSelectState,
} from "./filterState";

function cam(id: string, o: Partial<{ state: string; fav: boolean; custom: boolean; iface: string; model: string; ip: string; name: string; location: string; sn: string }> = {}) {
  return new Camera(
    id,
    o.sn ?? `SN-${id}`,
    "1.0",
    o.ip ?? `10.0.0.${id.length}`,
    "255.255.255.0",
    o.model ?? "TKL",
    "Cam",
    o.name ?? id,
    o.location ?? "",
    o.fav ?? false,
    o.custom ?? false,
    o.state ?? "RUNTIME",
    o.iface ?? "10.0.0.1",
  );
}

const cameras = [
  cam("a", { fav: true }),
  cam("b", { custom: true, iface: "" }),
  cam("c", { state: "WRONG_SUBNET", iface: "10.1.0.1" }),
  cam("d", { state: "NOT_FOUND", fav: true }),
  cam("e", { state: "ERROR", model: "Kelmar 2" }),
  cam("f", { state: "SERVICE", model: "Q-Cam" }),
  cam("g", { ip: "192.168.7.3", name: "cam1", location: "Yard", sn: "XZ-77" }),
];

const withFilter = (f: Partial<FilterSelectState["filter"]>, list: string[] = []): FilterSelectState => ({
  ...initialFilterSelectState,
  filter: { ...initialFilterSelectState.filter, ...f },
  interfaces: { group: false, list },
});

describe("filter", () => {
  it.each([
    ["nothing chosen", withFilter({}), "abcdefg"],
    ["favourites", withFilter({ special: ["favorites"] }), "ad"],
    ["custom", withFilter({ special: ["custom"] }), "b"],
    ["favourites or custom", withFilter({ special: ["favorites", "custom"] }), "abd"],
    ["warning", withFilter({ state: ["warning"] }), "c"],
    ["error", withFilter({ state: ["error"] }), "de"],
    ["warning or error", withFilter({ state: ["warning", "error"] }), "cde"],
    ["address conflicts", withFilter({ state: ["conflict"] }), "ag"],
    ["conflicts or errors", withFilter({ state: ["conflict", "error"] }), "adeg"],
    ["kyro", withFilter({ filter_model: ["kyro"] }), "e"],
    ["other", withFilter({ filter_model: ["other"] }), "f"],
    ["kyro or velvo", withFilter({ filter_model: ["kyro", "tesk"] }), "abcdeg"],
    ["favourites and error", withFilter({ special: ["favorites"], state: ["error"] }), "d"],
    ["search with blanks around", withFilter({ content: "  192.168 " }), "g"],
    ["search is case-sensitive", withFilter({ content: "CAM" }), ""],
    ["search by name", withFilter({ content: "cam1" }), "g"],
    ["search by location", withFilter({ content: "Yard" }), "g"],
    ["search by serial number", withFilter({ content: "XZ-7" }), "g"],
    ["blanks only search nothing away", withFilter({ content: "   " }), "abcdefg"],
    ["an interface keeps hand-added cameras", withFilter({}, ["10.1.0.1"]), "bc"],
  ])("%s", (_, state, expected) => {
    // a and g share an address (see addressConflicts).
    const conflicts = new Map([["SN-a", "g"], ["XZ-77", "a"]]);
    expect(filterCameras(cameras, state, conflicts).map((c) => c.id).join("")).toBe(expected);
  });

  it("counts blanks as an active search, and an interface as an active filter", () => {
    expect(isFilterActive(withFilter({ content: " " }))).toBe(true);
    expect(isFilterActive(withFilter({}, ["10.0.0.1"]))).toBe(true);
    expect(isFilterActive(initialFilterSelectState)).toBe(false);
  });
});

describe("selection pruning", () => {
  const lost1 = cam("x1", { state: "NOT_FOUND", fav: true });
  const lost2 = cam("x2", { state: "NOT_FOUND", fav: true });
  it("keeps only displayed, selectable cameras, and the same array when nothing changes", () => {
    const select = ["x1", "x2"];
    expect(pruneSelection(select, [lost1, lost2])).toBe(select);
    expect(pruneSelection(select, [lost1])).toEqual(["x1"]);
    // x2 answers again: it stays selectable (its address may be changed).
    expect(pruneSelection(select, [lost1, cam("x2")])).toBe(select);
    // A record that may be neither removed nor changed (found on no interface, not added by hand).
    expect(pruneSelection(select, [lost1, cam("x2", { iface: "" })])).toEqual(["x1"]);
  });
});

describe("grouping by interface", () => {
  const interfaces = {
    "10.0.0.1": { IP: "10.0.0.1", Port: 1, Enabled: true, PortRange: [1, 2], Netmask: "255.255.255.0" },
    "10.1.0.1": { IP: "10.1.0.1", Port: 1, Enabled: true, PortRange: [1, 2], Netmask: "255.255.255.0" },
    "10.2.0.1": { IP: "10.2.0.1", Port: 1, Enabled: false, PortRange: [1, 2], Netmask: "255.255.255.0" },
    "10.3.0.1": { IP: "10.3.0.1", Port: 1, Enabled: true, PortRange: [1, 2], Netmask: "255.255.255.0" },
  };
  it("puts Custom first, then the interfaces in the settings' order; unknown interfaces go to Custom", () => {
    const list = [cam("a"), cam("b", { iface: "" }), cam("c", { iface: "10.1.0.1" }), cam("z", { iface: "10.9.9.9" })];
    const groups = groupCamerasByInterface(interfaces, list);
    expect([...groups.keys()]).toEqual(["Custom", "10.0.0.1", "10.1.0.1", "10.2.0.1", "10.3.0.1"]);
    expect(groups.get("Custom")!.map((c) => c.id)).toEqual(["b", "z"]);
    expect(groups.get("10.1.0.1")!.map((c) => c.id)).toEqual(["c"]);
  });

  it("sorts favourites first within a group and keeps the order otherwise", () => {
    const list = [cam("a"), cam("b", { fav: true }), cam("c"), cam("d", { fav: true })];
    expect(favouritesFirst(list).map((c) => c.id)).toEqual(["b", "d", "a", "c"]);
  });

  it("tells listed, empty and deactivated interfaces apart, with the cameras in the wrong subnet", () => {
    const summary = interfaceSummary(interfaces, [
      cam("a"),
      cam("b", { state: "WRONG_SUBNET" }),
      cam("c", { iface: "10.1.0.1" }),
      cam("d", { iface: "10.1.0.1", state: "NOT_FOUND" }),
    ]);
    expect(summary).toEqual({
      listed: [
        { ip: "10.0.0.1", count: 2, wrongSubnet: 1 },
        { ip: "10.1.0.1", count: 2, wrongSubnet: 0 },
      ],
      empty: ["10.3.0.1"],
      deactivated: ["10.2.0.1"],
    });
  });
});
