// Both tables hold the same keys, and every key the code builds exists.
import { describe, expect, it } from "vitest";
import de from "./de.json";
import en from "./en.json";
import i18n from "./i18n";

// Keys built at run time, with every value they can take.
const STATES = ["NOT_FOUND", "ERROR", "WRONG_SUBNET", "SERVICE"];
const GROUPS = ["DHCP", "DHCP-03", "FI", "FW", "HTTP-01", "IP", "M-01", "M-02", "OP", "ST", "UDP"];
const dynamicKeys = [
  ...STATES.flatMap((s) => [`camera_status_${s}`, `camera_status_${s}_short`]),
  "camera_status_RUNTIME_short",
  ...GROUPS.map((g) => `${g}_toast_title`),
  ...GROUPS.filter((g) => !g.startsWith("M")).map((g) => `${g}_toast_text`),
  ...["favorites", "custom", "warning", "error", "conflict", "kyro", "tesk", "other"].map((k) => `filter_${k}`),
  ...["notIpv4Range", "reversed", "tooManyAddresses", "notCameraAddress", "overlaps", "nameTooLong"].map((p) => `scan_problem_${p}`),
  "conflict_details_hint",
  "conflict_details_hint_no_change",
  "scan_done",
  "scan_cancelled",
  ...["LOADING", "FW_CORRECT", "FW_NOT_SET", "FW_ERROR", "FW_NOT_SUPPORTED", "FW_WILL_BE_SET"].map((r) => `firewall_display_${r}`),
  // Texts naming the firewall, each with its Linux variant.
  ...[
    "settings_delete_firewall_rule_button_tooltip",
    "settings_set_firewall_rule_button_tooltip",
    "delete_title",
    "firewall_display_set_firewall_text_hint",
  ].flatMap((k) => [k, `${k}_linux`]),
  // "Assign addresses": row states, skip reasons, orders, plan problems, report columns.
  ...["waiting", "changing", "verifying", "done", "skipped"].map((s) => `batch_address_state_${s}`),
  ...["wrong_password", "failure", "protocol", "no_answer"].map((r) => `batch_address_state_failed_${r}`),
  ...["network", "broadcast", "gateway", "camera", "host"].map((r) => `batch_address_skipped_${r}`),
  ...["selection", "serial", "name", "address"].map((o) => `batch_address_order_${o}`),
  ...["first_address", "netmask", "gateway"].map((p) => `batch_address_problem_${p}`),
  ...["serial", "name", "current", "new", "state", "time"].map((c) => `batch_address_column_${c}`),
];

describe("translation tables", () => {
  it("hold the same keys in both languages, none empty", () => {
    expect(Object.keys(de).sort()).toEqual(Object.keys(en).sort());
    for (const table of [de, en]) for (const [k, v] of Object.entries(table)) expect(v, k).not.toBe("");
  });

  // t() takes only keys of the tables (the type check fails on any other);
  // keys built at run time are cast, so each one they can be must exist.
  it("hold every key the code builds at run time", () => {
    expect(dynamicKeys.filter((k) => !(k in en))).toEqual([]);
  });

  it("are the only keys t() takes", () => {
    // @ts-expect-error: not a key of the tables
    expect(i18n.t("no_such_key")).toBe("no_such_key");
    expect(i18n.t("cancel", { lng: "en" })).toBe(en.cancel);
  });

  it("keep placeholders alike in both languages", () => {
    const holes = (s: string) => [...s.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();
    for (const [k, v] of Object.entries(en)) expect(holes(de[k as keyof typeof de]), k).toEqual(holes(v));
  });
});
