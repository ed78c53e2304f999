// The firewall pair: what the system's rule is, and what the user decided.
// Read at once and every 5 s while either is still open; afterwards only
// around the user's own firewall actions.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useBackend } from "../bridge/bridge";

export type FirewallState =
  | "FW_LOADING"
  | "FW_NOT_DECIDED"
  | "FW_CORRECT"
  | "FW_NOT_SET"
  | "FW_NOT_SUPPORTED"
  | "FW_ERROR"
  | "FW_CLOSE_APP";

export interface FirewallPair {
  rule: FirewallState | string;
  flag: FirewallState | string;
}

export const FIREWALL_POLL_MS = 5_000;
export const FIREWALL_RESTART_AFTER_MS = 2_000;

// The texts that name the firewall differ by system.
export type FirewallSystem = "windows" | "linux";

export interface FirewallStore {
  fwState: FirewallPair;
  system: FirewallSystem;
  notSetFirewall(): void;
  setFirewall(): void;
  deleteFirewall(): void;
}

export const FirewallStateContext = createContext<FirewallStore | undefined>(undefined);

export function useFirewallStateProvider(): FirewallStore {
  const store = useContext(FirewallStateContext);
  if (!store) throw new Error("useFirewallStateProvider must be used within FirewallStateContext.");
  return store;
}

export function FirewallStateProvider({ children }: { children: ReactNode }) {
  const backend = useBackend();
  const [fwState, setFwState] = useState<FirewallPair>({ rule: "FW_LOADING", flag: "FW_LOADING" });
  const [system, setSystem] = useState<FirewallSystem>("windows");

  const check = useCallback(() => {
    backend
      .checkFirewallState()
      .then((answer) => {
        if (!answer || typeof answer.rule !== "string" || typeof answer.flag !== "string") return;
        setSystem(answer.system === "linux" ? "linux" : "windows");
        setFwState((old) => {
          // A requested restart stays requested.
          const rule = old.rule === "FW_CLOSE_APP" ? old.rule : answer.rule;
          return old.rule === rule && old.flag === answer.flag ? old : { rule, flag: answer.flag };
        });
      })
      .catch(() => {});
  }, [backend]);

  useEffect(() => {
    if (fwState.rule !== "FW_LOADING" && fwState.flag !== "FW_NOT_DECIDED") return;
    check();
    const timer = setInterval(check, FIREWALL_POLL_MS);
    return () => clearInterval(timer);
  }, [fwState, check]);

  const store = useMemo<FirewallStore>(
    () => ({
      fwState,
      system,
      notSetFirewall() {
        backend.notSetFirewallRule().catch(() => {});
        setFwState({ flag: "FW_NOT_SET", rule: "FW_NOT_SET" });
        check();
      },
      setFirewall() {
        backend.addFirewallRule().catch(() => {});
        check();
        setTimeout(() => setFwState({ flag: "FW_CORRECT", rule: "FW_CLOSE_APP" }), FIREWALL_RESTART_AFTER_MS);
      },
      deleteFirewall() {
        backend.deleteFirewallRule().catch(() => {});
        setTimeout(() => setFwState({ flag: "FW_NOT_SET", rule: "FW_CLOSE_APP" }), FIREWALL_RESTART_AFTER_MS);
      },
    }),
    [fwState, system, backend, check],
  );
  return <FirewallStateContext.Provider value={store}>{children}</FirewallStateContext.Provider>;
}
