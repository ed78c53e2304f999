import { describe, expect, it } from "vitest";
import { Camera } from "../camera/camera";
import { cameraRecord } from "../test/fakeBridge";
import { cameraCsv, csvField, CSV_COLUMNS, lastSeenText, type CsvWords } from "./cameraCsv";

const words: CsvWords = {
  headers: CSV_COLUMNS,
  state: (s) => `<${s}>`,
  yes: "yes",
  no: "no",
};

describe("csvField", () => {
  it.each([
    ["plain", ",", "plain"],
    ["a,b", ",", '"a,b"'],
    ["a,b", ";", "a,b"], // the German separator leaves commas alone
    ["a;b", ";", '"a;b"'],
    ['say "hi"', ",", '"say ""hi"""'],
    ["two\nlines", ",", '"two\nlines"'],
    ["=HYPERLINK(\"x\")", ",", "\"'=HYPERLINK(\"\"x\"\")\""],
    ["+1", ",", "'+1"],
    ["-2+3", ";", "'-2+3"],
    ["@SUM(A1)", ",", "'@SUM(A1)"],
    ["\tcmd", ",", "'\tcmd"],
    ["\rcmd", ",", "\"'\rcmd\""],
    ["a=b", ",", "a=b"], // only a leading sign makes a formula
    ["Kamera Süd 東", ";", "Kamera Süd 東"],
    ["", ",", ""],
  ])("%j with %j", (value, separator, expected) => {
    expect(csvField(value, separator)).toBe(expected);
  });
});

describe("cameraCsv", () => {
  const camera = Camera.fromBackend(
    cameraRecord({
      Name: "Tor, Süd",
      Model: "TKL-200",
      SerialNumber: "SN7",
      FirmwareVersion: "2.1",
      IP: "10.0.0.7",
      Netmask: "255.255.255.0",
      Location: "=cmd|' /C calc'!A0",
      Favorite: true,
      CustomCamera: false,
      InterfaceIP: "10.0.0.1",
      ConnectionState: "RUNTIME",
      Timestamp: 0,
    }),
  );

  it.each([
    ["en", ",", '"Tor, Süd"', "'=cmd|' /C calc'!A0"],
    ["de", ";", "Tor, Süd", "'=cmd|' /C calc'!A0"],
  ] as const)("in %s: byte-order mark, separator, header, quoted and prefixed fields", (language, sep, name, location) => {
    const text = cameraCsv([camera], () => undefined, language, words);
    expect(text.startsWith("\uFEFF")).toBe(true);
    const lines = text.slice(1).split("\r\n");
    expect(lines).toHaveLength(3);
    expect(lines[0]).toBe(CSV_COLUMNS.join(sep));
    expect(lines[1]).toBe(
      [name, "TKL-200", "SN7", "2.1", "10.0.0.7", "255.255.255.0", "<RUNTIME>", "10.0.0.1", location, "yes", "no", ""].join(sep),
    );
    expect(lines[2]).toBe("");
  });

  it("keeps the cameras' order and gives each its own last sighting", () => {
    const a = Camera.fromBackend(cameraRecord({ Name: "a" }));
    const b = Camera.fromBackend(cameraRecord({ Name: "b" }));
    const seen = new Map([[b.id, Date.UTC(2026, 11, 16, 9, 30, 5)]]);
    const rows = cameraCsv([b, a], (c) => seen.get(c.id), "en", words).slice(1).split("\r\n");
    expect(rows[1]!.startsWith("b,")).toBe(true);
    expect(rows[1]!.endsWith(lastSeenText(seen.get(b.id)))).toBe(true);
    expect(rows[2]!.startsWith("a,")).toBe(true);
    expect(rows[2]!.endsWith(",")).toBe(true);
  });
});

describe("lastSeenText", () => {
  it("is local ISO 8601 with the offset, and empty before the first answer", () => {
    const when = Date.UTC(2026, 11, 16, 9, 30, 5);
    const text = lastSeenText(when);
    expect(text).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$/);
    expect(new Date(text).getTime()).toBe(when);
    expect(lastSeenText(0)).toBe("");
    expect(lastSeenText(undefined)).toBe("");
  });
});
