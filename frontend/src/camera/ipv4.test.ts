import { describe, expect, it } from "vitest";
import { formatIPv4, isValidIPv4, parseIPv4 } from "./ipv4";

describe("isValidIPv4", () => {
  it.each([
    ["10.0.0.7", true],
    ["255.255.255.255", true],
    ["0.0.0.0", true],
    ["010.001.000.009", true],
    ["192.168.1.300", false],
    ["192.168.1", false],
    ["192.168.1.1.1", false],
    ["192.168..1", false],
    [" 192.168.1.1", false],
    ["192.168.1.1 ", false],
    ["1921.68.1.1", false],
    ["a.b.c.d", false],
    // Number() would read these.
    ["1e2.0.0.1", false],
    ["0x1.0.0.1", false],
    ["1.0.0.+1", false],
    ["1. 0.0.1", false],
    ["", false],
  ])("%j is %s", (text, valid) => {
    expect(isValidIPv4(text)).toBe(valid);
  });
});

describe("parseIPv4 and formatIPv4", () => {
  it.each([
    ["0.0.0.0", 0],
    ["10.0.0.7", 0x0a000007],
    ["192.168.1.20", 0xc0a80114],
    ["255.255.255.255", 0xffffffff],
  ])("%s <-> %d", (text, n) => {
    expect(parseIPv4(text)).toBe(n);
    expect(formatIPv4(n)).toBe(text);
  });
});
