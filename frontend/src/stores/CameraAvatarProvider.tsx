// Each shown camera's picture, asked for on every camera list update and
// every 30 s while the list stays the same. Failed requests in a row turn a
// camera "ERROR" (or "WRONG_SUBNET"); a good picture turns it back.
import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useBackend } from "../bridge/bridge";
import type { InterfaceConfig } from "../bridge/types";
import { checkInterfaceSubnet, type Camera } from "../camera/camera";
import { useCameraDataProvider, type CameraData } from "./CameraDataProvider";
import { CAMERA_DATA } from "./queryKeys";
import { useSettingsProvider } from "./SettingsProvider";

export const AVATAR_REFRESH_MS = 30_000;
export const FAILURES_FOR_ERROR = 3;
export const AVATAR_EVENT = "SendAvatarImage";

// The picture's media type comes from its first bytes; anything that is not
// a PNG or a JPEG is not shown at all.
export function pictureDataAddress(base64: string): string | undefined {
  if (base64.length < 8 || !/^[A-Za-z0-9+/]+={0,2}$/.test(base64)) return undefined;
  let head: string;
  try {
    head = atob(base64.slice(0, 12));
  } catch {
    return undefined;
  }
  const bytes = Array.from(head, (c) => c.charCodeAt(0));
  const starts = (signature: number[]) => signature.every((b, i) => bytes[i] === b);
  if (starts([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return "data:image/png;base64," + base64;
  if (starts([0xff, 0xd8, 0xff])) return "data:image/jpeg;base64," + base64;
  return undefined;
}

interface AvatarPayload {
  ip: string;
  avatar: string;
  error: string;
}

function readPayload(payload: unknown): AvatarPayload | undefined {
  let value = payload;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return undefined;
    }
  }
  if (typeof value !== "object" || value === null) return undefined;
  const v = value as Record<string, unknown>;
  if (typeof v.ip !== "string") return undefined;
  return {
    ip: v.ip,
    avatar: typeof v.avatar === "string" ? v.avatar : "",
    error: typeof v.error === "string" ? v.error : "",
  };
}

// The cached list with `change` applied to the cameras at `ip`; the same
// object when nothing changes, so nothing is redrawn for nothing.
function updateStates(queryClient: QueryClient, ip: string, change: (c: Camera) => Camera) {
  queryClient.setQueryData<CameraData>(CAMERA_DATA, (old) => {
    if (!old) return old;
    let changed = false;
    const list = old.list.map((c) => {
      if (c.ip !== ip) return c;
      const next = change(c);
      if (next !== c) changed = true;
      return next;
    });
    return changed ? { ...old, list } : old;
  });
}

// A good picture ends the page's verdict of "ERROR" or "WRONG_SUBNET". A
// camera the backend has not heard from (NOT_FOUND) or one in service mode
// keeps its state: a picture says nothing about either.
export function afterGoodPicture(c: Camera): Camera {
  return c.isErrorState() || c.isWrongSubnet() ? c.with({ connectionState: "RUNTIME" }) : c;
}

export function afterFailedPictures(c: Camera, interfaces: InterfaceConfig[]): Camera {
  if (c.isNotFound() || c.isInService()) return c;
  const state = checkInterfaceSubnet(interfaces, c).cameraInWrongSubnet ? "WRONG_SUBNET" : "ERROR";
  return c.connectionState === state ? c : c.with({ connectionState: state });
}

export interface CameraAvatarStore {
  pictures: ReadonlyMap<string, string>;
  failures: ReadonlyMap<string, number>;
}

export const CameraAvatarContext = createContext<CameraAvatarStore | undefined>(undefined);

export function useCameraAvatar(camera: Pick<Camera, "ip">): { avatarImgSrc: string | undefined } {
  const store = useContext(CameraAvatarContext);
  return { avatarImgSrc: store?.pictures.get(camera.ip) };
}

export function CameraAvatarProvider({ children }: { children: ReactNode }) {
  const backend = useBackend();
  const queryClient = useQueryClient();
  const { cameras, isLoading, isError } = useCameraDataProvider();
  const { settings } = useSettingsProvider();
  // Both live for the page's life, across list updates.
  const [pictures, setPictures] = useState<ReadonlyMap<string, string>>(() => new Map());
  const failures = useRef(new Map<string, number>());
  const interfaces = useRef<InterfaceConfig[]>([]);
  interfaces.current = Object.values(settings.Interfaces ?? {});

  useEffect(() => {
    if (isLoading || isError) return;
    const addresses = [...new Set(cameras.map((c) => c.ip).filter((ip) => ip !== ""))];
    const request = (ip: string) => void backend.downloadAvatar(ip).catch(() => {});
    const unsubscribe = addresses.map((ip) =>
      backend.EventsOnDynamic(AVATAR_EVENT + ip, (payload) => {
        const answer = readPayload(payload);
        if (!answer || answer.ip !== ip) return;
        const address = answer.error === "" ? pictureDataAddress(answer.avatar) : undefined;
        if (address !== undefined) {
          failures.current.set(ip, 0);
          setPictures((old) => {
            if (old.get(ip) === address) return old;
            const next = new Map(old);
            next.set(ip, address);
            return next;
          });
          updateStates(queryClient, ip, afterGoodPicture);
          return;
        }
        // The last good picture stays.
        const count = (failures.current.get(ip) ?? 0) + 1;
        failures.current.set(ip, count);
        if (count >= FAILURES_FOR_ERROR) updateStates(queryClient, ip, (c) => afterFailedPictures(c, interfaces.current));
      }),
    );
    addresses.forEach(request);
    const timers = addresses.map((ip) => setInterval(() => request(ip), AVATAR_REFRESH_MS));
    return () => {
      timers.forEach(clearInterval);
      unsubscribe.forEach((off) => off());
    };
  }, [cameras, isLoading, isError, backend, queryClient]);

  const store = useMemo<CameraAvatarStore>(() => ({ pictures, failures: failures.current }), [pictures]);
  return <CameraAvatarContext.Provider value={store}>{children}</CameraAvatarContext.Provider>;
}
