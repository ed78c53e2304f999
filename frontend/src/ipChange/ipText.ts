// What the address fields accept, and how the IP change's outcomes read.

// The address fields hold at most this many characters ("255.255.255.255").
export const IP_INPUT_MAX = 15;

// Digits and dots only; a run of more than three digits is split into groups
// of three from the left, so typing an address without dots still gives one.
export function sanitizeIpInput(text: string): string {
  const cleaned = text
    .replace(/[^0-9.]/g, "")
    .split(".")
    .map((part) => (part.length > 3 ? (part.match(/\d{1,3}/g) ?? []).join(".") : part))
    .join(".");
  // Splitting adds dots; the field's limit still holds.
  return cleaned.slice(0, IP_INPUT_MAX);
}

const IPV4 = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;

export function isValidIPv4(text: string): boolean {
  const m = IPV4.exec(text);
  return m !== null && m.slice(1).every((part) => Number(part) <= 255);
}

// The seconds of a block message ("... (retry in 30 s)"), as sent; "" when
// the text holds none.
export function parseRetrySeconds(message: string): string {
  const at = message.toLowerCase().indexOf("retry in");
  if (at < 0) return "";
  const m = /^ (\d+) *s/i.exec(message.slice(at + "retry in".length));
  return m ? m[1]! : "";
}

export type IpChangeMode = "input" | "success" | "custom_cam";

// Under the password field: a translation key, with the seconds for a block.
export interface PasswordHint {
  key: string;
  time?: string;
}
export const NO_HINT: PasswordHint = { key: " " };

export type IpChangeOutcome = { mode: "success" } | { hint: PasswordHint } | null;

// The dialog's reading of a SendError text; null for texts that are not its own.
export function ipChangeOutcome(text: string): IpChangeOutcome {
  if (text.startsWith("Error: U-IP-02")) return { hint: { key: "ip_change_wrong_pwd" } };
  if (text.startsWith("Error: U-IP-03")) return { mode: "success" };
  if (text.startsWith("Error: U-IP-04")) return { hint: { key: "ip_change_failure" } };
  if (text.startsWith("Error: U-IP-05"))
    return { hint: { key: "auth_popup_password_error_text_user_blocked", time: parseRetrySeconds(text) } };
  return null;
}
