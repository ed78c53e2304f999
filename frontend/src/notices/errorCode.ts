import type { Severity } from "../camera/camera";

// Code groups that have texts of their own.
export const NOTICE_GROUPS = ["DHCP", "DHCP-03", "FI", "FW", "HTTP-01", "IP", "M-01", "M-02", "OP", "ST", "UDP"] as const;

// The code group of an event text: the first piece between a colon and the
// next colon on the same line ("Error: ST-04: ..." gives "ST"), with a few
// codes that keep their number.
export function getErrorCode(message: string): string {
  const piece = /:([^:\n]*):/.exec(message);
  if (!piece) return "OP";
  const code = piece[1]!.trim();
  if (code.startsWith("DHCP-03") || code.startsWith("HTTP-01") || code.startsWith("M")) return code;
  return code.split("-")[0]!;
}

export type NoticeRoute = { kind: "dialog" } | { kind: "notice"; severity: Severity };

// IP change and add camera outcomes belong to their dialogs; success notices
// are the M codes; everything else is a failure.
export function routeNotice(message: string): NoticeRoute {
  if (message.startsWith("Error: U-IP") || message.startsWith("Error: U-AC")) return { kind: "dialog" };
  if (message.startsWith("Error: M-")) return { kind: "notice", severity: "success" };
  return { kind: "notice", severity: "error" };
}

// The group whose texts a notice shows: a group without texts (an uncoded
// error that itself holds colons) shows the general failure's.
export function noticeGroup(message: string): string {
  const group = getErrorCode(message);
  return (NOTICE_GROUPS as readonly string[]).includes(group) ? group : "OP";
}

// What a notice's text may quote from the event text: everything after the
// code (the FW notice shows the exact command to run in a terminal).
export function noticeDetail(message: string): string {
  return message.replace(/^Error: [^:\n]*: /, "").trimEnd();
}
