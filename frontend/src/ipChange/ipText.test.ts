import { describe, expect, it } from "vitest";
import type { IpChangeVerdict } from "../bridge/outcome";
import { ipChangeOutcome, sanitizeIpInput, type IpChangeOutcome } from "./ipText";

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

describe("ipChangeOutcome", () => {
  it.each<[IpChangeVerdict, IpChangeOutcome]>([
    [{ kind: "wrong_password" }, { hint: { key: "ip_change_wrong_pwd" } }],
    [{ kind: "done" }, { mode: "success" }],
    [{ kind: "failure" }, { hint: { key: "ip_change_failure" } }],
    [{ kind: "blocked", seconds: "30" }, { hint: { key: "auth_popup_password_error_text_user_blocked", time: "30" } }],
  ])("%j", (verdict, outcome) => {
    expect(ipChangeOutcome(verdict)).toEqual(outcome);
  });
});
