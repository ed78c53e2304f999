// The backend's settings as the page reads them. Nothing that needs them is
// shown before the first successful read; a first read that keeps failing
// shows, after a while, a plain message with the log folder instead.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { logFailure, useBackend } from "../bridge/bridge";
import { useChange } from "../bridge/change";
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

// The settings record and the log path, as TanStack Query holds them.
export function useSettings() {
  const backend = useBackend();
  const settings = useQuery({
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
  const logPath = useQuery({
    queryKey: LOG_PATH,
    queryFn: () => backend.getLogFilePath(),
    staleTime: SETTINGS_FRESH_MS,
    refetchOnWindowFocus: false,
  });
  return { settings, logPath };
}

// A setting the backend stores: it shows in the cached record at once, and
// then goes to the backend. After a failure the record is read again, so
// the page shows what the backend holds.
export function useSettingChange<V>(what: string, send: (value: V) => Promise<unknown>, apply: (s: SettingsRecord, value: V) => SettingsRecord) {
  const queryClient = useQueryClient();
  return useChange<V>({
    what,
    apply: (value) => queryClient.setQueryData<SettingsRecord>(SETTINGS, (old) => (old ? apply(old, value) : old)),
    send,
    onFailure: () => void queryClient.invalidateQueries({ queryKey: SETTINGS }),
  });
}

export function SettingsProvider({ children }: { children: ReactNode }) {
  const backend = useBackend();
  const queryClient = useQueryClient();
  const { settings: settingsQuery, logPath: logPathQuery } = useSettings();

  const changeFirewallHint = useSettingChange(
    "Storing the firewall hint's setting",
    (show: boolean) => backend.changeFirewallHintState(show),
    (s, show) => ({ ...s, ShowFirewallHint: show }),
  );
  const enableDebugLog = useSettingChange(
    "Storing the debug log's setting",
    (enabled: boolean) => backend.enableDebugLogState(enabled),
    (s, enabled) => ({ ...s, DebugLogEnabled: enabled }),
  );
  const updateInterface = useSettingChange(
    "Switching an interface",
    ({ ip, enabled }: { ip: string; enabled: boolean }) => backend.updateInterfaceFunction(ip, enabled),
    (s, { ip, enabled }) => {
      const current = s.Interfaces?.[ip];
      if (!current) return s;
      return { ...s, Interfaces: { ...s.Interfaces, [ip]: { ...current, Enabled: enabled } } };
    },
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
      changeFirewallHint,
      enableDebugLog,
      updateInterface,
      async reloadSettings() {
        await refetch();
      },
      freshSettings,
      async exportSettings() {
        // Nothing stale is written when the read fails.
        await freshSettings()
          .then((record) => backend.saveSettingsFile(exportText(record)))
          .catch(logFailure("Exporting the settings"));
      },
      async importSettings(text) {
        await backend.importSettings(text).catch(logFailure("Importing the settings"));
      },
    };
  }, [
    settings,
    logPathQuery.data,
    settingsQuery.isLoading,
    settingsQuery.isError,
    changeFirewallHint,
    enableDebugLog,
    updateInterface,
    backend,
    refetch,
    freshSettings,
  ]);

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
