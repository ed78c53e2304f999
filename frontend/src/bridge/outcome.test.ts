import { describe, expect, it } from "vitest";
import { decodeOutcome, type Outcome } from "./outcome";

describe("a notice's code and texts", () => {
  it.each([
    ["Error: ST-04: Settings can not be written\n", "ST-04", "ST"],
    ["Error: UDP-02: Error when writing UDP message\n", "UDP-02", "UDP"],
    ["Error: OP-05: Multiple instances of this application can not run in parallel\n", "OP-05", "OP"],
    ["Error: DHCP-02: No nonce in SetIpInitAck\n", "DHCP-02", "DHCP"],
    ["Error: DHCP-03: Wrong version in SetIpInitAck\n", "DHCP-03", "DHCP-03"],
    ["Error: HTTP-01: Http request was not successful\n", "HTTP-01", "HTTP-01"],
    ["Error: M-01: IP Interface list refreshed!\n", "M-01", "M-01"],
    ["Error: M-02: Settings successfully imported!\n", "M-02", "M-02"],
    ["Error: IP-01: No valid ip address\n", "IP-01", "IP"],
    ["Error: FI-01: Error when marshaling message\n", "FI-01", "FI"],
    ["Error: FW-01: sudo /usr/bin/velvo-device-manager --add-firewall-rules\n", "FW-01", "FW"],
    ["Error: something failed\n", "", "OP"], // one colon
    ["no colon at all", "", "OP"],
    ["Error: a\nb: c\n", "", "OP"], // colons on different lines do not pair
    ["Error: [json.exception.parse_error.101] parse error at line 1: syntax error\n", "[json.exception.parse_error.101] parse error at line 1", "OP"],
  ])("%j -> %s (texts of %s)", (text, code, group) => {
    expect(decodeOutcome(text)).toMatchObject({ for: "notice", code, group });
  });
});

describe("where an outcome goes", () => {
  it.each<[string, Partial<Outcome>]>([
    ["Error: U-IP-02: Wrong password!\n", { for: "ipChange" }],
    ["Error: U-IP-01: a code the dialog does not read\n", { for: "ipChange", verdict: undefined }],
    ["Error: U-AC-03: User adds camera successfully\n", { for: "addCamera" }],
    ["Error: M-01: IP Interface list refreshed!\n", { for: "notice", severity: "success" }],
    ["Error: UDP-01: Error in UDP dial\n", { for: "notice", severity: "error" }],
    ["Error: no code here\n", { for: "notice", severity: "error" }],
    // Only at the start: a text that quotes a code elsewhere is a notice.
    ["U-IP-03: IP change done", { for: "notice", severity: "error" }],
  ])("%j", (text, outcome) => {
    expect(decodeOutcome(text)).toMatchObject(outcome);
  });
});

describe("what a notice quotes", () => {
  it.each([
    ["Error: FW-01: sudo /usr/bin/velvo-device-manager --add-firewall-rules\n", "sudo /usr/bin/velvo-device-manager --add-firewall-rules"],
    ["Error: FW-01: sudo '/home/jo/a: b/velvo-device-manager' --delete-firewall-rules\n", "sudo '/home/jo/a: b/velvo-device-manager' --delete-firewall-rules"],
    ["no code at all", "no code at all"],
  ])("%j", (text, detail) => {
    expect(decodeOutcome(text)).toMatchObject({ detail });
  });
});

describe("the IP change's verdicts", () => {
  it.each<[string, Outcome]>([
    ["Error: U-IP-02: Wrong password!\n", { for: "ipChange", verdict: { kind: "wrong_password" } }],
    ["Error: U-IP-03: IP change done\n", { for: "ipChange", verdict: { kind: "done" } }],
    ["Error: U-IP-04: IP change failure\n", { for: "ipChange", verdict: { kind: "failure" } }],
    ["Error: U-IP-05: IP change block (retry in 30 s)\n", { for: "ipChange", verdict: { kind: "blocked", seconds: "30" } }],
  ])("%j", (text, outcome) => {
    expect(decodeOutcome(text)).toEqual(outcome);
  });

  // The seconds of a block, as sent.
  it.each([
    ["Error: U-IP-05: IP change block (retry in 30 s)\n", "30"],
    ["Error: U-IP-05: IP change block (Retry In 120s)", "120"],
    ["Error: U-IP-05: retry in 7   s", "7"],
    ["Error: U-IP-05: IP change block", ""],
    ["Error: U-IP-05: retry in s", ""],
    ["Error: U-IP-05: retry in  5 s", ""],
    ["Error: U-IP-05: retry in 5 minutes, retry in 6 s", ""],
    ["Error: U-IP-05: retry in x, retry in 6 s", ""],
  ])("blocked: %j -> %j", (text, seconds) => {
    expect(decodeOutcome(text)).toEqual({ for: "ipChange", verdict: { kind: "blocked", seconds } });
  });
});

describe("the add camera assistant's answers", () => {
  it.each([
    ["Error: U-AC-01: Camera found\n", "found"],
    ["Error: U-AC-02: Camera not reachable\n", "not_reachable"],
    ["Error: U-AC-03: User adds camera successfully\n", "added"],
    ["Error: U-AC-04: Camera could not be added\n", "failed"],
    ["Error: U-AC-09: unknown\n", undefined],
  ])("%j -> %s", (text, answer) => {
    expect(decodeOutcome(text)).toEqual({ for: "addCamera", answer });
  });
});
