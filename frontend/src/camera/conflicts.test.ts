import { describe, expect, it } from "vitest";
import { cameraRecord } from "../test/fakeBridge";
import { Camera } from "./camera";
import { addressConflicts, sameOrNext } from "./conflicts";

// A camera at `ip` with serial `serial`; "x" marks one that no longer answers.
function cam(serial: string, ip: string, state = "RUNTIME"): Camera {
  return Camera.fromBackend(cameraRecord({ SerialNumber: serial, IP: ip, Name: `name ${serial}`, ConnectionState: state }));
}

describe("address conflicts", () => {
  it.each<[string, Camera[], Record<string, string>]>([
    ["different addresses", [cam("A", "10.0.0.5"), cam("B", "10.0.0.6")], {}],
    [
      "one address, two serials",
      [cam("A", "10.0.0.5"), cam("B", "10.0.0.5"), cam("C", "10.0.0.6")],
      { A: "name B (B)", B: "name A (A)" },
    ],
    [
      "three at one address",
      [cam("A", "10.0.0.5"), cam("B", "10.0.0.5"), cam("C", "10.0.0.5")],
      { A: "name B (B), name C (C)", B: "name A (A), name C (C)", C: "name A (A), name B (B)" },
    ],
    ["the same serial twice", [cam("A", "10.0.0.5"), cam("A", "10.0.0.5")], {}],
    ["a placeholder at the address", [cam("A", "10.0.0.5"), cam("SN-10.0.0.5", "10.0.0.5")], {}],
    ["an unreachable record at the address", [cam("A", "10.0.0.5"), cam("B", "10.0.0.5", "NOT_FOUND")], {}],
    ["cameras without an address", [cam("A", ""), cam("B", "")], {}],
    ["wrong subnet still answers", [cam("A", "10.0.0.5", "WRONG_SUBNET"), cam("B", "10.0.0.5")], { A: "name B (B)", B: "name A (A)" }],
  ])("%s", (_, cameras, expected) => {
    expect(Object.fromEntries(addressConflicts(cameras))).toEqual(expected);
  });

  it("clears once the addresses differ again, and keeps the same map while nothing changes", () => {
    const before = addressConflicts([cam("A", "10.0.0.5"), cam("B", "10.0.0.5")]);
    const again = addressConflicts([cam("A", "10.0.0.5"), cam("B", "10.0.0.5")]);
    expect(sameOrNext(before, again)).toBe(before);
    const after = addressConflicts([cam("A", "10.0.0.5"), cam("B", "10.0.0.9")]);
    expect(after.size).toBe(0);
    expect(sameOrNext(before, after)).toBe(after);
  });
});
