import { describe, expect, it } from "vitest";
import { cameraRecord } from "../test/fakeBridge";
import { Camera, checkInterfaceSubnet, inSameSubnet, mapConnectionState } from "./camera";

const NOW = 1_700_000_000_000;

describe("display state on an update", () => {
  it.each([
    // backend state, previous, model, age (ms, undefined = no time stamp), expected
    ["RUNTIME", undefined, "TKL", 1_000, "RUNTIME"],
    ["RUNTIME", undefined, "TKL", 16_000, "NOT_FOUND"],
    ["RUNTIME", undefined, "TKL", 15_000, "RUNTIME"], // exactly 15 s is still fresh
    ["WRONG_SUBNET", "ERROR", "TKL", 16_000, "NOT_FOUND"], // age beats everything
    ["RUNTIME", "ERROR", "TKL", 1_000, "ERROR"], // page-made states stay
    ["RUNTIME", "WRONG_SUBNET", "TKL", 1_000, "WRONG_SUBNET"],
    ["RUNTIME", "NOT_FOUND", "TKL", 1_000, "RUNTIME"],
    ["WRONG_SUBNET", "RUNTIME", "TKL", 1_000, "WRONG_SUBNET"],
    ["RUNTIME", undefined, "TKL-2 (Service)", 1_000, "SERVICE"],
    ["WRONG_SUBNET", undefined, "TKL-2 (Service)", 1_000, "WRONG_SUBNET"],
    ["RUNTIME", undefined, "TKL-2 (service)", 1_000, "RUNTIME"], // case as written
    ["NOT_FOUND", undefined, "TKL", 1_000, "NOT_FOUND"],
    ["BOGUS", undefined, "TKL", 1_000, "BOGUS"],
    ["RUNTIME", undefined, "TKL", undefined, "RUNTIME"], // never aged without a time stamp
  ])("%s, before %s, model %s, %s ms old -> %s", (backend, previous, model, age, expected) => {
    const ts = age === undefined ? undefined : NOW - age;
    expect(mapConnectionState(backend, previous, model, ts, NOW)).toBe(expected);
    // A zero time stamp counts as none.
    if (age === undefined) expect(mapConnectionState(backend, previous, model, 0, NOW)).toBe(expected);
  });

  it("copies the record's fields and keeps no time stamp", () => {
    const c = Camera.fromBackend(cameraRecord({ Name: "front", IP: "10.0.0.9", Timestamp: NOW }), undefined, NOW);
    expect([c.name, c.ip, c.connectionState]).toEqual(["front", "10.0.0.9", "RUNTIME"]);
    expect(c).not.toHaveProperty("Timestamp");
  });

  it("answers false to every state question for an unknown state", () => {
    const c = Camera.fromBackend(cameraRecord({ ConnectionState: "ODD" }), undefined, Date.now());
    expect([c.isInRuntime(), c.isNotFound(), c.isInService(), c.isWrongSubnet(), c.isErrorState()]).toEqual([
      false, false, false, false, false,
    ]);
  });
});

function cam(state: string, custom: boolean, interfaceIP: string, favorite = false, ip = "10.0.0.5") {
  return new Camera("id", "sn", "1", ip, "255.255.255.0", "TKL", "Cam", "n", "l", favorite, custom, state, interfaceIP);
}

describe("permissions", () => {
  // state, custom, interfaceIP, favourite -> shown, deletable/selectable, web page, IP editable
  it.each([
    ["RUNTIME", false, "10.0.0.1", false, [true, false, true, true]],
    ["NOT_FOUND", false, "10.0.0.1", false, [false, true, false, false]],
    ["NOT_FOUND", false, "10.0.0.1", true, [true, true, false, false]],
    ["SERVICE", false, "10.0.0.1", false, [true, false, true, true]],
    ["WRONG_SUBNET", false, "10.0.0.1", false, [true, false, false, true]],
    ["ERROR", false, "10.0.0.1", false, [true, false, false, true]],
    ["RUNTIME", true, "", true, [true, true, true, true]],
    ["WRONG_SUBNET", true, "", true, [true, true, true, true]],
    ["ERROR", true, "", true, [true, true, false, false]],
    ["NOT_FOUND", true, "", true, [true, true, false, false]],
    ["RUNTIME", false, "", false, [true, false, true, false]],
    ["RUNTIME", true, "10.0.0.1", false, [true, false, true, true]],
  ] as const)("%s custom=%s interface=%j favourite=%s", (state, custom, iface, fav, expected) => {
    const c = cam(state, custom, iface, fav);
    expect([c.isShownInDM(), c.isDeletable(), c.isVistaroAvailable(), c.isIPEditable()]).toEqual(expected);
    expect(c.isSelectable()).toBe(c.isDeletable() || c.isIPEditable());
  });

  // A camera that lost its address is listed as found on its interface, and
  // its address can be given back; there is no web page to open at "".
  it.each([
    ["WRONG_SUBNET", false, "10.0.0.1", [true, false, false, true]],
    ["RUNTIME", false, "10.0.0.1", [true, false, false, true]],
    ["RUNTIME", true, "", [true, true, false, true]],
    ["WRONG_SUBNET", true, "", [true, true, false, true]],
  ] as const)("without an address: %s custom=%s interface=%j", (state, custom, iface, expected) => {
    const c = cam(state, custom, iface, false, "");
    expect([c.isShownInDM(), c.isDeletable(), c.isVistaroAvailable(), c.isIPEditable()]).toEqual(expected);
  });
});

describe("product line", () => {
  it.each([
    ["Kelmar 4", "kyro"],
    ["VADUN-x", "kyro"],
    ["TESK 10", "tesk"],
    ["model TKL", "tesk"],
    ["tmv-3", "tesk"],
    ["Q-Cam", "other"],
    ["", "other"],
  ])("%s is %s", (model, line) => {
    const c = Camera.fromBackend(cameraRecord({ Model: model }));
    expect({ kyro: c.isKyro(), tesk: c.isVelvoVavi(), other: c.isOtherCamera() }).toEqual({
      kyro: line === "kyro",
      tesk: line === "tesk",
      other: line === "other",
    });
  });
});

describe("subnet test", () => {
  it.each([
    ["192.168.1.20", "255.255.255.0", "192.168.1.5", "255.255.255.0", true],
    ["192.168.1.20", "255.255.255.0", "192.168.1.5", "255.255.0.0", false], // masks differ
    ["192.168.2.20", "255.255.255.0", "192.168.1.5", "255.255.255.0", false],
    ["192.168.2.20", "255.255.0.0", "192.168.1.5", "255.255.0.0", true],
    ["192.168.1", "255.255.255.0", "192.168.1.5", "255.255.255.0", false],
    ["192.168.1.256", "255.255.255.0", "192.168.1.5", "255.255.255.0", false],
    ["192.168.1.x", "255.255.255.0", "192.168.1.5", "255.255.255.0", false],
    ["192.168.1.20", "255.255.255.0", "192.168.1.5", "", false],
    // Only dotted decimals are addresses.
    ["1e1.0.0.5", "255.0.0.0", "10.0.0.1", "255.0.0.0", false],
    ["10.0.0.5", "255.0.0.0", " 10.0.0.1", "255.0.0.0", false],
  ])("%s/%s on %s/%s -> %s", (a, m, i, n, expected) => {
    expect(inSameSubnet(a, m, i, n)).toBe(expected);
  });

  const iface = { IP: "192.168.1.5", Port: 15055, Enabled: true, PortRange: [15055, 15155], Netmask: "255.255.255.0" };
  it.each([
    ["found through an enabled interface in its subnet", [iface], "192.168.1.5", false],
    ["its interface is disabled", [{ ...iface, Enabled: false }], "192.168.1.5", true],
    ["its interface has no mask", [{ ...iface, Netmask: "" }], "192.168.1.5", true],
    ["its interface is not configured", [iface], "192.168.9.9", true],
    ["it has no interface", [iface], "", true],
  ])("a camera %s: wrong subnet %s", (_, interfaces, interfaceIP, wrong) => {
    const r = checkInterfaceSubnet(interfaces, { ip: "192.168.1.20", netMask: "255.255.255.0", interfaceIP });
    expect(r.cameraInWrongSubnet).toBe(wrong);
    expect(r.matchedInterface?.IP).toBe(interfaces.find((i) => i.IP === interfaceIP)?.IP);
  });
});
