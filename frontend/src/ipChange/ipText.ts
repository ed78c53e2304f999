// What the address fields accept, and what the IP change's verdicts show.
import type { IpChangeVerdict } from "../bridge/outcome";
import type { TranslationKey } from "../i18n/i18n";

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

export type IpChangeMode = "input" | "success" | "custom_cam";

// Under the password field: a translation key, with the seconds for a block.
export interface PasswordHint {
  key: TranslationKey | " ";
  time?: string;
}
export const NO_HINT: PasswordHint = { key: " " };

export type IpChangeOutcome = { mode: "success" } | { hint: PasswordHint };

// What a verdict of the change does to the dialog.
export function ipChangeOutcome(verdict: IpChangeVerdict): IpChangeOutcome {
  switch (verdict.kind) {
    case "done":
      return { mode: "success" };
    case "wrong_password":
      return { hint: { key: "ip_change_wrong_pwd" } };
    case "failure":
      return { hint: { key: "ip_change_failure" } };
    case "blocked":
      return { hint: { key: "auth_popup_password_error_text_user_blocked", time: verdict.seconds } };
  }
}
