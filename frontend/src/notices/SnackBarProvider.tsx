// Notices from the backend's SendError events, in order of arrival, until the
// user closes them.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { v4 as uuidv4 } from "uuid";
import { useBackend } from "../bridge/bridge";
import type { Severity } from "../components/HintBox";
import { decodeOutcome } from "../bridge/outcome";

export interface Notice {
  id: string;
  severity: Severity;
  message: string;
}

export interface SnackBarStore {
  snackBarContent: Notice[];
  addSnack(notice: Omit<Notice, "id">): void;
  removeSnack(id: string): void;
  clearSnacks(): void;
}

export const SnackBarContext = createContext<SnackBarStore | undefined>(undefined);

export function useSnackBarProvider(): SnackBarStore {
  const store = useContext(SnackBarContext);
  if (!store) throw new Error("useSnackBarProvider must be used within SnackBarContext.");
  return store;
}

export function SnackBarProvider({ children }: { children: ReactNode }) {
  const backend = useBackend();
  const [snackBarContent, setContent] = useState<Notice[]>([]);

  const addSnack = useCallback((notice: Omit<Notice, "id">) => {
    setContent((list) => [...list, { ...notice, id: uuidv4() }]);
  }, []);
  const removeSnack = useCallback((id: string) => setContent((list) => list.filter((n) => n.id !== id)), []);
  const clearSnacks = useCallback(() => setContent([]), []);

  useEffect(
    () =>
      backend.EventsOn("SendError", (text) => {
        const message = typeof text === "string" ? text : String(text);
        const outcome = decodeOutcome(message);
        if (outcome.for === "notice") addSnack({ severity: outcome.severity, message });
      }),
    [backend, addSnack],
  );

  const store = useMemo(
    () => ({ snackBarContent, addSnack, removeSnack, clearSnacks }),
    [snackBarContent, addSnack, removeSnack, clearSnacks],
  );
  return <SnackBarContext.Provider value={store}>{children}</SnackBarContext.Provider>;
}
