// The batch's report: a summary, and a CSV file by the camera list's rules
// (its field writer, separator, byte-order mark and line ends).
import dayjs from "dayjs";
import { csvField, csvSeparator, type CsvLanguage } from "../listExport/cameraCsv";
import type { PlanCamera } from "./plan";
import type { RowState } from "./run";

export const REPORT_FILE_NAME = "VelvoVaviDeviceManagerAddresses.csv";

export type Outcome = "done" | "not_verified" | "failed" | "skipped";

export function outcomeOf(row: RowState): Outcome | undefined {
  return row.state === "done" || row.state === "not_verified" || row.state === "failed" || row.state === "skipped"
    ? row.state
    : undefined;
}

export function summarise(rows: readonly RowState[]): Record<Outcome, number> {
  const counts: Record<Outcome, number> = { done: 0, not_verified: 0, failed: 0, skipped: 0 };
  for (const r of rows) {
    const o = outcomeOf(r);
    if (o) counts[o]++;
  }
  return counts;
}

export interface ReportLine {
  camera: PlanCamera; // as it was before the batch
  address: string; // planned; "" with DHCP
  row: RowState;
}

export interface ReportWords {
  headers: readonly string[]; // serial, name, old address, new address, state, time
  state(row: RowState): string;
  dhcp: string;
}

export function reportCsv(lines: readonly ReportLine[], language: CsvLanguage, words: ReportWords): string {
  const separator = csvSeparator(language);
  const line = (fields: readonly string[]) => fields.map((f) => csvField(f, separator)).join(separator);
  const out = [line(words.headers)];
  for (const { camera, address, row } of lines) {
    // The state's words name where a camera not found again was last seen.
    const now = address === "" ? words.dhcp : address;
    const at = "at" in row ? dayjs(row.at).format("YYYY-MM-DDTHH:mm:ssZ") : "";
    out.push(line([camera.serialNumber, camera.name, camera.ip, now, words.state(row), at]));
  }
  return "\uFEFF" + out.join("\r\n") + "\r\n";
}
