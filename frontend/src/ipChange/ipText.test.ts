import { describe, expect, it } from "vitest";
import { ipChangeOutcome, isValidIPv4, parseRetrySeconds, sanitizeIpInput } from "./ipText";

describe("sanitizeIpInput", () => {
  it.each([
    ["19216801", "192.168.01"],
    ["192.168.1.10", "192.168.1.10"],
    ["192,168;1 a10", "192.168.110"],
    ["1921.68", "192.1.68"],
    ["abc", ""],
    ["10..0.1", "10..0.1"],
    // splitting adds dots, the field's 15 characters still hold
    ["1921680112345", "192.168.011.234"],
    ["", ""],
  ])("%j -> %j", (typed, cleaned) => {
    expect(sanitizeIpInput(typed)).toBe(cleaned);
  });
});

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
    ["", false],
  ])("%j is %s", (text, valid) => {
    expect(isValidIPv4(text)).toBe(valid);
  });
});

describe("parseRetrySeconds", () => {
  it.each([
    ["Error: U-IP-05: IP change block (retry in 30 s)\n", "30"],
    ["Error: U-IP-05: IP change block (Retry In 120s)", "120"],
    ["retry in 7   s", "7"],
    ["Error: U-IP-05: IP change block", ""],
    ["retry in s", ""],
    ["retry in  5 s", ""],
    ["retry in 5 minutes, retry in 6 s", ""],
    ["retry in x, retry in 6 s", ""],
  ])("%j -> %j", (text, seconds) => {
    expect(parseRetrySeconds(text)).toBe(seconds);
  });
});

describe("ipChangeOutcome", () => {
  it("reads the dialog's four codes and nothing else", () => {
    expect(ipChangeOutcome("Error: U-IP-02: Wrong password!\n")).toEqual({ hint: { key: "ip_change_wrong_pwd" } });
    expect(ipChangeOutcome("Error: U-IP-03: IP change done\n")).toEqual({ mode: "success" });
    expect(ipChangeOutcome("Error: U-IP-04: IP change failure\n")).toEqual({ hint: { key: "ip_change_failure" } });
    expect(ipChangeOutcome("Error: U-IP-05: IP change block (retry in 30 s)\n")).toEqual({
      hint: { key: "auth_popup_password_error_text_user_blocked", time: "30" },
    });
    for (const other of ["Error: DHCP-03: wrong version\n", "Error: U-AC-03: User adds camera successfully\n", "U-IP-03: IP change done"])
      expect(ipChangeOutcome(other)).toBeNull();
  });
});
