// The firewall pair: what the system's rule is, and what the user decided.
// Read at once and every 5 s while either is still open; afterwards only
// around the user's own firewall actions.
import { createContext, useCallback, useContext, useEffect, useMemo, type ReactNode } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { logFailure, useBackend } from "../bridge/bridge";
import { useChange } from "../bridge/change";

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

export const FIREWALL_STATE = ["FIREWALL_STATE"] as const;

interface FirewallData {
  pair: FirewallPair;
  system: FirewallSystem;
}

const LOADING: FirewallPair = { rule: "FW_LOADING", flag: "FW_LOADING" };
const open = (pair: FirewallPair) => pair.rule === "FW_LOADING" || pair.flag === "FW_NOT_DECIDED";

// The pair as TanStack Query holds it: read at once, and every 5 s while
// either half is still open.
export function useFirewallState() {
  const backend = useBackend();
  const queryClient = useQueryClient();
  return useQuery({
    queryKey: FIREWALL_STATE,
    queryFn: async (): Promise<FirewallData> => {
      const answer = await backend.checkFirewallState().catch((error: unknown) => {
        logFailure("Reading the firewall state")(error);
        return undefined;
      });
      // The pair as it is now: the page's own changes made meanwhile count.
      const old = queryClient.getQueryData<FirewallData>(FIREWALL_STATE) ?? { pair: LOADING, system: "windows" };
      // An answer that is not a pair changes nothing.
      if (!answer || typeof answer.rule !== "string" || typeof answer.flag !== "string") return old;
      // A requested restart stays requested.
      const rule = old.pair.rule === "FW_CLOSE_APP" ? old.pair.rule : answer.rule;
      const pair = old.pair.rule === rule && old.pair.flag === answer.flag ? old.pair : { rule, flag: answer.flag };
      return { pair, system: answer.system === "linux" ? "linux" : "windows" };
    },
    refetchInterval: (q) => (open(q.state.data?.pair ?? LOADING) ? FIREWALL_POLL_MS : false),
    refetchIntervalInBackground: true,
    refetchOnWindowFocus: false,
    refetchOnReconnect: false,
    retry: false,
  });
}

export function FirewallStateProvider({ children }: { children: ReactNode }) {
  const backend = useBackend();
  const queryClient = useQueryClient();
  const { data } = useFirewallState();
  const fwState = data?.pair ?? LOADING;
  const system = data?.system ?? "windows";

  const setPair = useCallback(
    (pair: FirewallPair) =>
      queryClient.setQueryData<FirewallData>(FIREWALL_STATE, (old) => ({ pair, system: old?.system ?? "windows" })),
    [queryClient],
  );
  const check = useCallback(() => void queryClient.invalidateQueries({ queryKey: FIREWALL_STATE }), [queryClient]);
  // A pair that changed and is still open is read again at once (the
  // query's interval takes over from there).
  const read = data !== undefined;
  useEffect(() => {
    if (read && open(fwState)) check();
  }, [read, fwState, check]);
  // The page does not wait for adding or deleting the rule (an elevated
  // process of the backend's): a restart is asked for 2 s later either way.
  const notSetFirewall = useChange<void>({
    what: "Storing the firewall decision",
    send: () => backend.notSetFirewallRule(),
    apply: () => {
      setPair({ flag: "FW_NOT_SET", rule: "FW_NOT_SET" });
      check();
    },
  });
  const setFirewall = useChange<void>({
    what: "Setting the firewall rule",
    send: () => backend.addFirewallRule(),
    apply: () => {
      check();
      setTimeout(() => setPair({ flag: "FW_CORRECT", rule: "FW_CLOSE_APP" }), FIREWALL_RESTART_AFTER_MS);
    },
  });
  const deleteFirewall = useChange<void>({
    what: "Deleting the firewall rule",
    send: () => backend.deleteFirewallRule(),
    apply: () => void setTimeout(() => setPair({ flag: "FW_NOT_SET", rule: "FW_CLOSE_APP" }), FIREWALL_RESTART_AFTER_MS),
  });

  const store = useMemo<FirewallStore>(
    () => ({
      fwState,
      system,
      notSetFirewall: () => notSetFirewall(),
      setFirewall: () => setFirewall(),
      deleteFirewall: () => deleteFirewall(),
    }),
    [fwState, system, notSetFirewall, setFirewall, deleteFirewall],
  );
  return <FirewallStateContext.Provider value={store}>{children}</FirewallStateContext.Provider>;
}
