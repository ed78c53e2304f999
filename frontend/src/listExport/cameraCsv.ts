// The camera list as a spreadsheet file: UTF-8 with a byte-order mark, ";"
// between fields in German (the separator German spreadsheets expect) and ","
// in English, fields quoted as RFC 4180 asks, lines ended by CR LF. Camera
// names and locations come from the network: a field a spreadsheet would read
// as a formula is prefixed with "'" so that it stays text.
import dayjs from "dayjs";
import type { Camera } from "../camera/camera";

export const CSV_COLUMNS = [
  "name",
  "model",
  "serial_number",
  "firmware_version",
  "address",
  "netmask",
  "state",
  "interface",
  "location",
  "favorite",
  "added_by_hand",
  "last_seen",
] as const;

export type CsvLanguage = "de" | "en";

export function csvSeparator(language: CsvLanguage): string {
  return language === "de" ? ";" : ",";
}

// One field as written: formula prefix first, then quotes where the text
// holds the separator, a quote or a line break.
export function csvField(value: string, separator: string): string {
  const text = /^[=+\-@\t\r]/.test(value) ? `'${value}` : value;
  return text.includes(separator) || /["\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

// A sighting's time as local ISO 8601 with the offset; none before the first.
export function lastSeenText(timestamp: number | undefined): string {
  return timestamp === undefined || timestamp <= 0 ? "" : dayjs(timestamp).format("YYYY-MM-DDTHH:mm:ssZ");
}

export interface CsvWords {
  // The column headers in CSV_COLUMNS' order.
  headers: readonly string[];
  state(state: string): string;
  yes: string;
  no: string;
}

// `lastSeen` gives each camera's last answer (by the camera's id), read when
// the list is exported.
export function cameraCsv(
  cameras: readonly Camera[],
  lastSeen: (camera: Camera) => number | undefined,
  language: CsvLanguage,
  words: CsvWords,
): string {
  const separator = csvSeparator(language);
  const yesNo = (flag: boolean) => (flag ? words.yes : words.no);
  const line = (fields: readonly string[]) => fields.map((f) => csvField(f, separator)).join(separator);
  const lines = [line(words.headers)];
  for (const c of cameras) {
    lines.push(
      line([
        c.name,
        c.model,
        c.serialNumber,
        c.firmwareVersion,
        c.ip,
        c.netMask,
        words.state(c.connectionState),
        c.interfaceIP,
        c.location,
        yesNo(c.favorite),
        yesNo(c.customCamera),
        lastSeenText(lastSeen(c)),
      ]),
    );
  }
  return "\uFEFF" + lines.join("\r\n") + "\r\n";
}
