import { describe, expect, it } from "vitest";
import { cameraRecord } from "./fakeBridge";

// Whichever runs first, each test's records start at 1.
describe("test records", () => {
  it.each(["one test", "the next test"])("are numbered from 1 in %s", () => {
    expect([cameraRecord().SerialNumber, cameraRecord().Name]).toEqual(["SN1", "cam2"]);
  });
});
