// The plan: which camera gets which address, and which addresses are skipped.
import { describe, expect, it } from "vitest";
import { maskBits, orderCameras, planBatch, unprobedAddresses, type PlanCamera, type PlanInput } from "./plan";

const cam = (n: number, over: Partial<PlanCamera> = {}): PlanCamera => ({
  id: `id${n}`,
  serialNumber: `SN${n}`,
  name: `cam${n}`,
  ip: "192.168.0.90",
  ...over,
});
const three = [cam(1), cam(2), cam(3)];

// The plan as "address:serial" per camera and "address!reason" per skip.
function planned(over: Partial<PlanInput<PlanCamera>>) {
  const plan = planBatch({
    cameras: three,
    dhcp: false,
    firstAddress: "10.0.0.10",
    netmask: "255.255.255.0",
    gateway: "",
    listAddresses: [],
    linkInUse: new Set(),
    ...over,
  });
  return {
    lines: plan.lines.map((l) => (l.kind === "camera" ? `${l.address}:${l.camera.serialNumber}` : `${l.address}!${l.reason}`)),
    missing: plan.missing,
    problem: plan.problem,
  };
}

describe("planBatch", () => {
  it.each([
    ["in order from the first address", {}, ["10.0.0.10:SN1", "10.0.0.11:SN2", "10.0.0.12:SN3"], 0],
    [
      "skips addresses a camera of the list or a host on the link holds, and the gateway",
      { listAddresses: ["10.0.0.11"], linkInUse: new Set(["10.0.0.12"]), gateway: "10.0.0.13" },
      ["10.0.0.10:SN1", "10.0.0.11!camera", "10.0.0.12!host", "10.0.0.13!gateway", "10.0.0.14:SN2", "10.0.0.15:SN3"],
      0,
    ],
    [
      "skips the network address and stays within the subnet, never touching its broadcast address",
      { firstAddress: "10.0.0.0", netmask: "255.255.255.252" },
      ["10.0.0.0!network", "10.0.0.1:SN1", "10.0.0.2:SN2", "10.0.0.3!broadcast"],
      1,
    ],
    [
      "counts what is missing when the range runs out",
      { firstAddress: "10.0.0.253", linkInUse: new Set(["10.0.0.254"]) },
      ["10.0.0.253:SN1", "10.0.0.254!host", "10.0.0.255!broadcast"],
      2,
    ],
    [
      "crosses byte boundaries in a wider subnet",
      { firstAddress: "10.0.0.254", netmask: "255.255.0.0" },
      ["10.0.0.254:SN1", "10.0.0.255:SN2", "10.0.1.0:SN3"],
      0,
    ],
    [
      "with DHCP every camera goes to DHCP, whatever the range says",
      { dhcp: true, firstAddress: "", netmask: "" },
      [":SN1", ":SN2", ":SN3"],
      0,
    ],
    [
      "the batch's own cameras hold their address until they move",
      { firstAddress: "192.168.0.89", listAddresses: ["192.168.0.90", "192.168.0.90", "192.168.0.90"] },
      ["192.168.0.89:SN1", "192.168.0.90!camera", "192.168.0.91:SN2", "192.168.0.92:SN3"],
      0,
    ],
  ])("%s", (_, over, lines, missing) => {
    const plan = planned(over);
    expect(plan.lines).toEqual(lines);
    expect(plan.missing).toBe(missing);
    expect(plan.problem).toBeUndefined();
  });

  it.each([
    [{ firstAddress: "10.0.0" }, "first_address"],
    [{ netmask: "255.0.255.0" }, "netmask"],
    [{ netmask: "255.255.255.255" }, "netmask"],
    [{ netmask: "255.255.255.254" }, "netmask"],
    [{ netmask: "0.0.0.0" }, "netmask"],
    [{ gateway: "10.0.0.300" }, "gateway"],
  ])("refuses %j: nothing planned, every camera missing", (over, problem) => {
    expect(planned(over)).toEqual({ lines: [], missing: 3, problem });
  });

  it("asks the link only about the addresses it hands out and has not asked about", () => {
    const plan = planBatch({
      cameras: three,
      dhcp: false,
      firstAddress: "10.0.0.10",
      netmask: "255.255.255.0",
      gateway: "10.0.0.11",
      listAddresses: [],
      linkInUse: new Set(),
    });
    expect(unprobedAddresses(plan, new Set(["10.0.0.10"]))).toEqual(["10.0.0.12", "10.0.0.13"]);
  });

  it("reads netmasks as prefix lengths", () => {
    expect([maskBits("255.255.255.0"), maskBits("255.255.254.0"), maskBits("255.255.255.252"), maskBits("x")]).toEqual([24, 23, 30, undefined]);
  });
});

describe("orderCameras", () => {
  const cams = [
    cam(10, { name: "b", ip: "10.0.0.9" }),
    cam(9, { name: "a", ip: "10.0.0.10" }),
    cam(11, { name: "c", ip: "" }),
    cam(2, { name: "a", ip: "9.0.0.1" }),
  ];
  it.each([
    ["selection", ["SN10", "SN9", "SN11", "SN2"]],
    ["serial", ["SN2", "SN9", "SN10", "SN11"]], // numbers in serials by their value
    ["name", ["SN9", "SN2", "SN10", "SN11"]], // equal names keep the selection's order
    ["address", ["SN2", "SN10", "SN9", "SN11"]], // by number, not by text; no address last
  ] as const)("by %s", (order, serials) => {
    expect(orderCameras(cams, order).map((c) => c.serialNumber)).toEqual(serials);
  });
});
