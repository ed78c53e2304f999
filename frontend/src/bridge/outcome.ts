// The backend's outcomes, read in one place. They arrive as SendError texts,
// "Error: CODE: words\n": the IP change's (U-IP-…) and the add camera
// assistant's (U-AC-…) belong to their dialogs, the M codes are success
// notices, and everything else is a failure notice.

// Code groups that have notice texts of their own.
export const NOTICE_GROUPS = ["DHCP", "DHCP-03", "FI", "FW", "HTTP-01", "IP", "M-01", "M-02", "OP", "ST", "UDP"] as const;
export type NoticeGroup = (typeof NOTICE_GROUPS)[number];

export type IpChangeVerdict =
  | { kind: "done" }
  | { kind: "wrong_password" }
  | { kind: "failure" }
  // The seconds as sent ("" when the text holds none).
  | { kind: "blocked"; seconds: string };

export type AddCameraAnswer = "found" | "not_reachable" | "added" | "failed";

export type Outcome =
  // undefined: a code of the dialog's that it does not read.
  | { for: "ipChange"; verdict: IpChangeVerdict | undefined }
  | { for: "addCamera"; answer: AddCameraAnswer | undefined }
  | {
      for: "notice";
      severity: "success" | "error";
      // The first piece between two colons on one line ("ST-04"); "" when there is none.
      code: string;
      // Whose texts the notice shows: a code without texts of its own (an
      // uncoded error that itself holds colons) shows the general failure's.
      group: NoticeGroup;
      // What the notice may quote: everything after the code (the FW notice
      // shows the exact command to run in a terminal).
      detail: string;
    };

const ADD_CAMERA: Record<string, AddCameraAnswer> = {
  "U-AC-01": "found",
  "U-AC-02": "not_reachable",
  "U-AC-03": "added",
  "U-AC-04": "failed",
};

// The seconds of a block message ("... (retry in 30 s)"), as sent; "" when
// the text holds none.
function retrySeconds(message: string): string {
  const at = message.toLowerCase().indexOf("retry in");
  if (at < 0) return "";
  const m = /^ (\d+) *s/i.exec(message.slice(at + "retry in".length));
  return m ? m[1]! : "";
}

function ipChangeVerdict(text: string): IpChangeVerdict | undefined {
  if (text.startsWith("Error: U-IP-02")) return { kind: "wrong_password" };
  if (text.startsWith("Error: U-IP-03")) return { kind: "done" };
  if (text.startsWith("Error: U-IP-04")) return { kind: "failure" };
  if (text.startsWith("Error: U-IP-05")) return { kind: "blocked", seconds: retrySeconds(text) };
  return undefined;
}

function groupOf(code: string): NoticeGroup {
  const group = code.startsWith("DHCP-03") || code.startsWith("HTTP-01") || code.startsWith("M") ? code : code.split("-")[0]!;
  return (NOTICE_GROUPS as readonly string[]).includes(group) ? (group as NoticeGroup) : "OP";
}

export function decodeOutcome(text: string): Outcome {
  if (text.startsWith("Error: U-IP")) return { for: "ipChange", verdict: ipChangeVerdict(text) };
  if (text.startsWith("Error: U-AC")) return { for: "addCamera", answer: ADD_CAMERA[text.slice(7, 14)] };
  const piece = /:([^:\n]*):/.exec(text);
  const code = piece ? piece[1]!.trim() : "";
  return {
    for: "notice",
    severity: text.startsWith("Error: M-") ? "success" : "error",
    code,
    group: piece ? groupOf(code) : "OP",
    detail: text.replace(/^Error: [^:\n]*: /, "").trimEnd(),
  };
}
