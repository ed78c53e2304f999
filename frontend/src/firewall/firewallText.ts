import type { TranslationKey } from "../i18n/i18n";
import type { FirewallSystem } from "./FirewallStateProvider";

const RULES_WITH_TEXT = ["FW_CORRECT", "FW_NOT_SET", "FW_ERROR", "FW_NOT_SUPPORTED"];

// The text that says where the firewall rule stands. Once a restart was
// requested the rule's state is unknown until then, so the box says to
// restart; a state this page does not know reads as an error.
export function firewallStateKey(rule: string): TranslationKey {
  if (rule === "FW_LOADING") return "firewall_display_LOADING";
  if (rule === "FW_CLOSE_APP") return "firewall_display_FW_WILL_BE_SET";
  return `firewall_display_${RULES_WITH_TEXT.includes(rule) ? rule : "FW_ERROR"}` as TranslationKey;
}

// Texts that name the Windows firewall have a variant for Linux.
export function systemKey(key: TranslationKey, system: FirewallSystem): TranslationKey {
  return system === "linux" ? (`${key}_linux` as TranslationKey) : key;
}
