// The backend's settings as the page reads them. Nothing that needs them is
// shown before the first successful read; a first read that keeps failing
// shows, after a while, a plain message with the log folder instead.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useBackend } from "../bridge/bridge";
import type { SettingsRecord } from "../bridge/types";
import { exportText } from "./exportImport";
import { SettingsUnavailable } from "./SettingsUnavailable";

export const SETTINGS = ["SETTINGS"] as const;
export const LOG_PATH = ["LOG_PATH"] as const;
export const SETTINGS_FRESH_MS = 5_000;
export const SETTINGS_RELOAD_MS = 30_000;
export const SETTINGS_RETRY_MS = 2_000;
export const SETTINGS_GIVE_UP_MS = 15_000;

export interface SettingsStore {
  settings: SettingsRecord;
  logPath: string | undefined;
  isLoading: boolean;
  isError: boolean;
  changeFirewallHint(show: boolean): void;
  enableDebugLog(enabled: boolean): void;
  updateInterface(change: { ip: string; enabled: boolean }): void;
  reloadSettings(): Promise<void>;
  // The settings as the backend holds them now (the record above may be up
  // to 30 s old); the record above becomes this one.
  freshSettings(): Promise<SettingsRecord>;
  // The camera list as the backend holds it now (never the cached record: a
  // camera added a moment ago must be in the file). The backend asks where
  // to save (or, in a browser, hands the file over as a download).
  exportSettings(): Promise<void>;
  // Resolves once the backend has the text; it reports the outcome as a notice.
  importSettings(text: string): Promise<void>;
}

export const SettingsContext = createContext<SettingsStore | undefined>(undefined);

export function useSettingsProvider(): SettingsStore {
  const store = useContext(SettingsContext);
  if (!store) throw new Error("useSettingsProvider must be used within SettingsContext.");
  return store;
}

export function SettingsProvider({ children }: { children: ReactNode }) {
  const backend = useBackend();
  const queryClient = useQueryClient();
  const settingsQuery = useQuery({
    queryKey: SETTINGS,
    queryFn: async () => JSON.parse(await backend.getSettings()) as SettingsRecord,
    staleTime: SETTINGS_FRESH_MS,
    refetchInterval: SETTINGS_RELOAD_MS,
    refetchIntervalInBackground: true,
    refetchOnWindowFocus: false,
    // A failing read is tried again every 2 s; a failing reload keeps the last record.
    retry: true,
    retryDelay: SETTINGS_RETRY_MS,
  });
  const logPathQuery = useQuery({
    queryKey: LOG_PATH,
    queryFn: () => backend.getLogFilePath(),
    staleTime: SETTINGS_FRESH_MS,
    refetchOnWindowFocus: false,
  });

  const patch = useCallback(
    (change: (s: SettingsRecord) => SettingsRecord) =>
      queryClient.setQueryData<SettingsRecord>(SETTINGS, (old) => (old ? change(old) : old)),
    [queryClient],
  );

  const settings = settingsQuery.data;
  const refetch = settingsQuery.refetch;
  const freshSettings = useCallback(async () => {
    const record = JSON.parse(await backend.getSettings()) as SettingsRecord;
    queryClient.setQueryData<SettingsRecord>(SETTINGS, record);
    return record;
  }, [backend, queryClient]);
  const store = useMemo<SettingsStore | undefined>(() => {
    if (!settings) return undefined;
    return {
      settings,
      logPath: logPathQuery.data,
      isLoading: settingsQuery.isLoading,
      isError: settingsQuery.isError,
      // Changes show at once; a failing call is not rolled back, the next
      // reload shows the backend's state.
      changeFirewallHint(show) {
        patch((s) => ({ ...s, ShowFirewallHint: show }));
        backend.changeFirewallHintState(show).catch(() => {});
      },
      enableDebugLog(enabled) {
        patch((s) => ({ ...s, DebugLogEnabled: enabled }));
        backend.enableDebugLogState(enabled).catch(() => {});
      },
      updateInterface({ ip, enabled }) {
        patch((s) => {
          const current = s.Interfaces?.[ip];
          if (!current) return s;
          return { ...s, Interfaces: { ...s.Interfaces, [ip]: { ...current, Enabled: enabled } } };
        });
        backend.updateInterfaceFunction(ip, enabled).catch(() => {});
      },
      async reloadSettings() {
        await refetch();
      },
      freshSettings,
      async exportSettings() {
        // A failed read or save stays silent, as every failed bridge call
        // does; nothing stale is written instead.
        await freshSettings()
          .then((record) => backend.saveSettingsFile(exportText(record)))
          .catch(() => {});
      },
      async importSettings(text) {
        await backend.importSettings(text).catch(() => {});
      },
    };
  }, [settings, logPathQuery.data, settingsQuery.isLoading, settingsQuery.isError, patch, backend, refetch, freshSettings]);

  const givenUp = useGaveUp(!settings);
  if (!store) return givenUp ? <SettingsUnavailable logPath={logPathQuery.data} /> : null;
  return <SettingsContext.Provider value={store}>{children}</SettingsContext.Provider>;
}

// True once `waiting` has held for SETTINGS_GIVE_UP_MS without a break.
function useGaveUp(waiting: boolean): boolean {
  const [gaveUp, setGaveUp] = useState(false);
  useEffect(() => {
    if (!waiting) {
      setGaveUp(false);
      return;
    }
    const timer = setTimeout(() => setGaveUp(true), SETTINGS_GIVE_UP_MS);
    return () => clearTimeout(timer);
  }, [waiting]);
  return gaveUp && waiting;
}
