import { describe, expect, it } from "vitest";
import { getErrorCode, noticeDetail, noticeGroup, routeNotice } from "./errorCode";

describe("code group of an event text", () => {
  it.each([
    ["Error: ST-04: Settings can not be written\n", "ST", "ST"],
    ["Error: UDP-02: Error when writing UDP message\n", "UDP", "UDP"],
    ["Error: OP-05: Multiple instances of this application can not run in parallel\n", "OP", "OP"],
    ["Error: DHCP-02: No nonce in SetIpInitAck\n", "DHCP", "DHCP"],
    ["Error: DHCP-03: Wrong version in SetIpInitAck\n", "DHCP-03", "DHCP-03"],
    ["Error: HTTP-01: Http request was not successful\n", "HTTP-01", "HTTP-01"],
    ["Error: M-01: IP Interface list refreshed!\n", "M-01", "M-01"],
    ["Error: M-02: Settings successfully imported!\n", "M-02", "M-02"],
    ["Error: IP-01: No valid ip address\n", "IP", "IP"],
    ["Error: FI-01: Error when marshaling message\n", "FI", "FI"],
    ["Error: FW-01: sudo /usr/bin/velvo-device-manager --add-firewall-rules\n", "FW", "FW"],
    ["Error: something failed\n", "OP", "OP"], // one colon
    ["no colon at all", "OP", "OP"],
    ["Error: a\nb: c\n", "OP", "OP"], // colons on different lines do not pair
    ["Error: [json.exception.parse_error.101] parse error at line 1: syntax error\n", "[json.exception.parse_error.101] parse error at line 1", "OP"],
  ])("%j -> %s (texts of %s)", (text, code, group) => {
    expect(getErrorCode(text)).toBe(code);
    expect(noticeGroup(text)).toBe(group);
  });
});

describe("where an event text goes", () => {
  it.each([
    ["Error: U-IP-02: Wrong password!\n", { kind: "dialog" }],
    ["Error: U-AC-03: User adds camera successfully\n", { kind: "dialog" }],
    ["Error: M-01: IP Interface list refreshed!\n", { kind: "notice", severity: "success" }],
    ["Error: UDP-01: Error in UDP dial\n", { kind: "notice", severity: "error" }],
    ["Error: no code here\n", { kind: "notice", severity: "error" }],
  ])("%j", (text, route) => {
    expect(routeNotice(text)).toEqual(route);
  });
});

describe("what a notice quotes", () => {
  it.each([
    ["Error: FW-01: sudo /usr/bin/velvo-device-manager --add-firewall-rules\n", "sudo /usr/bin/velvo-device-manager --add-firewall-rules"],
    ["Error: FW-01: sudo '/home/jo/a: b/velvo-device-manager' --delete-firewall-rules\n", "sudo '/home/jo/a: b/velvo-device-manager' --delete-firewall-rules"],
    ["no code at all", "no code at all"],
  ])("%j", (text, detail) => {
    expect(noticeDetail(text)).toBe(detail);
  });
});
