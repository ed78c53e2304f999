// The camera list: asked for once at start, then replaced by every
// SendCameraData the backend pushes. Each arrival rebuilds the Camera objects;
// a camera keeps only its page-made state ("ERROR", "WRONG_SUBNET") across it.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useBackend } from "../bridge/bridge";
import { useChange } from "../bridge/change";
import type { CameraRecord } from "../bridge/types";
import { Camera } from "./camera";

export const CAMERA_DATA = ["CAMERA_DATA"] as const;
export const CAMERA_ERROR_AFTER_MS = 15_000;
export const CAMERA_RETRY_MS = 2_000;

export interface CameraData {
  list: Camera[];
  updateTime?: number;
}

export interface CameraDataStore {
  cameras: Camera[];
  isLoading: boolean;
  isError: boolean;
  updateTime: number | undefined;
  removeCameraList(ips: string[]): void;
}

export const CameraDataContext = createContext<CameraDataStore | undefined>(undefined);

export function useCameraDataProvider(): CameraDataStore {
  const store = useContext(CameraDataContext);
  if (!store) throw new Error("useCameraDataProvider must be used within CameraDataContext.");
  return store;
}

// Records -> Camera objects, each with the state its address had before
// (the first camera of the old list with that address).
export function buildCameraList(records: CameraRecord[] | null | undefined, previous: Camera[], now: number): Camera[] {
  const before = new Map<string, string>();
  for (const c of previous) if (!before.has(c.ip)) before.set(c.ip, c.connectionState);
  return (records ?? []).map((r) => Camera.fromBackend(r, before.get(typeof r.IP === "string" ? r.IP : ""), now));
}

export function receiveCameraList(queryClient: QueryClient, records: CameraRecord[] | null | undefined) {
  const now = Date.now();
  queryClient.setQueryData<CameraData>(CAMERA_DATA, (old) => ({
    list: buildCameraList(Array.isArray(records) ? records : [], old?.list ?? [], now),
    updateTime: now,
  }));
}

// The camera list as TanStack Query holds it: asked for once at start, and
// again every 2 s while no list has come and the request fails; then the
// feed alone keeps it current.
export function useCameras() {
  const backend = useBackend();
  const queryClient = useQueryClient();
  const query = useQuery({
    queryKey: CAMERA_DATA,
    queryFn: async (): Promise<CameraData> => {
      const records = await backend.getCameraData();
      const old = queryClient.getQueryData<CameraData>(CAMERA_DATA);
      // A list from the feed that came while this request was out is newer.
      if (old?.updateTime !== undefined) return old;
      const now = Date.now();
      return { list: buildCameraList(records, old?.list ?? [], now), updateTime: now };
    },
    // The feed keeps the list current; the request only bridges the start.
    staleTime: Infinity,
    retry: false,
    refetchInterval: (q) => (q.state.data === undefined && q.state.status === "error" ? CAMERA_RETRY_MS : false),
    refetchIntervalInBackground: true,
    refetchOnWindowFocus: false,
    refetchOnReconnect: false,
  });

  // Lasts for the page's life.
  useEffect(
    () => backend.EventsOn("SendCameraData", (records) => receiveCameraList(queryClient, records)),
    [backend, queryClient],
  );
  return query;
}

// A change to the cameras of the cached list, shown at once and then sent;
// after a failure the backend's next list shows what it holds.
function useCameraListChange<V>(what: string, send: (value: V) => Promise<unknown>, apply: (list: Camera[], value: V) => Camera[]) {
  const queryClient = useQueryClient();
  return useChange<V>({
    what,
    apply: (value) => queryClient.setQueryData<CameraData>(CAMERA_DATA, (old) => (old ? { ...old, list: apply(old.list, value) } : old)),
    send,
  });
}

export function CameraDataProvider({ children }: { children: ReactNode }) {
  const backend = useBackend();
  const query = useCameras();

  // The last answer was a failure (a new request in flight does not change
  // that; a list from the feed does).
  const failing = query.errorUpdatedAt > query.dataUpdatedAt;
  const isError = useLongFailure(failing);

  const removeCameraList = useCameraListChange(
    "Removing cameras",
    (ips: string[]) => backend.removeCameraList(ips),
    (list, ips) => {
      const gone = new Set(ips);
      return list.filter((c) => !gone.has(c.ip));
    },
  );

  const list = query.data?.list;
  const cameras = useMemo(() => (list ?? []).filter((c) => c.isShownInDM()), [list]);
  const store = useMemo<CameraDataStore>(
    () => ({
      cameras,
      // A first list that keeps failing ends the wait with the error.
      isLoading: query.data === undefined && !isError,
      isError,
      updateTime: query.data?.updateTime,
      removeCameraList,
    }),
    [cameras, query.data, isError, removeCameraList],
  );
  return <CameraDataContext.Provider value={store}>{children}</CameraDataContext.Provider>;
}

// True while `failing` has held for more than CAMERA_ERROR_AFTER_MS.
function useLongFailure(failing: boolean): boolean {
  const since = useRef<number | undefined>(undefined);
  const [long, setLong] = useState(false);
  useEffect(() => {
    if (!failing) {
      since.current = undefined;
      setLong(false);
      return;
    }
    since.current ??= Date.now();
    const left = CAMERA_ERROR_AFTER_MS - (Date.now() - since.current);
    const timer = setTimeout(() => setLong(true), Math.max(0, left) + 1);
    return () => clearTimeout(timer);
  }, [failing]);
  return long && failing;
}

// Flips the favourite mark of every camera with this serial number at once;
// the backend's next list carries the stored mark.
export function useFavoriteToggle() {
  const backend = useBackend();
  const change = useCameraListChange(
    "Storing a favourite",
    ({ serialNumber, favorite }: { serialNumber: string; favorite: boolean }) => backend.setFavorite(serialNumber, favorite),
    (list, { serialNumber, favorite }) => list.map((c) => (c.serialNumber === serialNumber ? c.with({ favorite }) : c)),
  );
  return useCallback((camera: Camera) => change({ serialNumber: camera.serialNumber, favorite: !camera.favorite }), [change]);
}
