// Both tables hold the same keys, and every key the code looks up exists.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import de from "./de.json";
import en from "./en.json";

const SRC = join(__dirname, "..");

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) && !path.includes(`${join("src", "test")}`) ? [path] : [];
  });
}

// Keys built at run time, with every value they can take.
const STATES = ["NOT_FOUND", "ERROR", "WRONG_SUBNET", "SERVICE"];
const GROUPS = ["DHCP", "DHCP-03", "FI", "FW", "HTTP-01", "IP", "M-01", "M-02", "OP", "ST", "UDP"];
const dynamicKeys = [
  ...STATES.flatMap((s) => [`camera_status_${s}`, `camera_status_${s}_short`]),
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

  it("hold every key the code looks up", () => {
    const used = new Set<string>(dynamicKeys);
    for (const file of sources(SRC)) {
      const text = readFileSync(file, "utf8");
      // t("key"), t("key", {...}), and keys handed to t() through props or tables.
      for (const m of text.matchAll(/\bt\(\s*"([A-Za-z0-9_-]+)"/g)) used.add(m[1]!);
      for (const m of text.matchAll(/\b(?:label|header|cancelLabelKey):\s*"([A-Za-z0-9_-]+)"/g)) used.add(m[1]!);
      for (const m of text.matchAll(/"(camera_display_[a-z_]+)"/g)) used.add(m[1]!);
      for (const m of text.matchAll(/t\(\s*[a-z]+\s*\?\s*"([A-Za-z0-9_-]+)"\s*:\s*"([A-Za-z0-9_-]+)"/g)) {
        used.add(m[1]!);
        used.add(m[2]!);
      }
    }
    const missing = [...used].filter((k) => !(k in en));
    expect(missing).toEqual([]);
    expect(used.size).toBeGreaterThan(60);
  });

  it("keep placeholders alike in both languages", () => {
    const holes = (s: string) => [...s.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();
    for (const [k, v] of Object.entries(en)) expect(holes(de[k as keyof typeof de]), k).toEqual(holes(v));
  });
});
