// The pictures of the cameras drawn on screen (the virtual lists draw those
// in view and a few rows either side): each address is asked for when a
// drawn camera first shows it and again every 30 s while one does, never
// more often, with a few requests under way at a time. Failed requests in a
// row turn a camera "ERROR" (or "WRONG_SUBNET"); a good picture turns it back.
import { createContext, useCallback, useContext, useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { logFailure, useBackend, type BackendBridge } from "../bridge/bridge";
import type { InterfaceConfig } from "../bridge/types";
import { checkInterfaceSubnet, type Camera } from "./camera";
import { CAMERA_DATA, type CameraData } from "./CameraDataProvider";

export const AVATAR_REFRESH_MS = 30_000;
// Requests awaiting their answer. The backend fetches each within 1 s; the
// rest wait here, so a screenful of cameras never floods the runtime (nor,
// in a browser, its connections to the program).
export const AVATAR_REQUESTS_UNDER_WAY = 4;
// A request whose answer never came stops counting as under way.
export const AVATAR_ANSWER_WAIT_MS = 10_000;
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

// Which pictures are asked for and when, and the pictures themselves.
// Addresses are the keys: a camera whose address changed shows a new one,
// which is asked for at once.
export class PictureRequests {
  // Per address: how many drawn cameras show it; when it was last asked for;
  // since when its request is under way.
  private readonly shown = new Map<string, number>();
  private readonly asked = new Map<string, number>();
  private readonly underWay = new Map<string, number>();
  private readonly subscriptions = new Map<string, () => void>();
  private readonly pictures = new Map<string, string>();
  private readonly watchers = new Map<string, Set<() => void>>();
  private timer: ReturnType<typeof setTimeout> | undefined;
  private stopped = false;
  // An answer that arrives while asking (a runtime may answer at once) asks
  // for more after the round in progress, not inside it.
  private pumping = false;
  private pumpAgain = false;

  constructor(
    private readonly backend: Pick<BackendBridge, "downloadAvatar" | "EventsOnDynamic">,
    // The answer for an address; returns its picture (a data address), or
    // undefined when it brought none.
    private readonly onAnswer: (ip: string, payload: unknown) => string | undefined,
  ) {}

  // A drawn camera shows the picture of `ip` until the returned function is called.
  show(ip: string): () => void {
    if (ip === "" || this.stopped) return () => {};
    this.shown.set(ip, (this.shown.get(ip) ?? 0) + 1);
    this.listen(ip);
    this.pump();
    let done = false;
    return () => {
      if (done) return;
      done = true;
      const left = (this.shown.get(ip) ?? 1) - 1;
      if (left > 0) {
        this.shown.set(ip, left);
        return;
      }
      this.shown.delete(ip);
      this.forgetIfIdle(ip);
    };
  }

  picture(ip: string): string | undefined {
    return this.pictures.get(ip);
  }

  watch(ip: string, changed: () => void): () => void {
    let set = this.watchers.get(ip);
    if (!set) this.watchers.set(ip, (set = new Set()));
    set.add(changed);
    return () => {
      set.delete(changed);
      if (set.size === 0) this.watchers.delete(ip);
    };
  }

  stop() {
    this.stopped = true;
    clearTimeout(this.timer);
    for (const off of this.subscriptions.values()) off();
    this.subscriptions.clear();
  }

  private listen(ip: string) {
    if (this.subscriptions.has(ip)) return;
    this.subscriptions.set(
      ip,
      this.backend.EventsOnDynamic(AVATAR_EVENT + ip, (payload) => this.answered(ip, payload)),
    );
  }

  // Neither shown nor awaited: no subscription is kept for it.
  private forgetIfIdle(ip: string) {
    if (this.shown.has(ip) || this.underWay.has(ip)) return;
    this.subscriptions.get(ip)?.();
    this.subscriptions.delete(ip);
  }

  private answered(ip: string, payload: unknown) {
    if (this.stopped) return;
    this.underWay.delete(ip);
    this.forgetIfIdle(ip);
    const picture = this.onAnswer(ip, payload);
    if (picture !== undefined && this.pictures.get(ip) !== picture) {
      this.pictures.set(ip, picture);
      for (const changed of Array.from(this.watchers.get(ip) ?? [])) changed();
    }
    this.pump();
  }

  // Asks for every shown address that is due while there is room, then
  // sleeps until the next one falls due or a request has waited too long.
  private pump() {
    if (this.pumping) {
      this.pumpAgain = true;
      return;
    }
    this.pumping = true;
    try {
      do {
        this.pumpAgain = false;
        this.pumpOnce();
      } while (this.pumpAgain);
    } finally {
      this.pumping = false;
    }
  }

  private pumpOnce() {
    clearTimeout(this.timer);
    this.timer = undefined;
    if (this.stopped) return;
    const now = Date.now();
    for (const [ip, since] of this.underWay) {
      if (now - since < AVATAR_ANSWER_WAIT_MS) continue;
      this.underWay.delete(ip);
      this.forgetIfIdle(ip);
    }
    let wake = Infinity;
    for (const since of this.underWay.values()) wake = Math.min(wake, since + AVATAR_ANSWER_WAIT_MS);
    for (const ip of this.shown.keys()) {
      if (this.underWay.has(ip)) continue;
      const due = (this.asked.get(ip) ?? -Infinity) + AVATAR_REFRESH_MS;
      if (due > now) {
        wake = Math.min(wake, due);
        continue;
      }
      if (this.underWay.size >= AVATAR_REQUESTS_UNDER_WAY) continue;
      this.asked.set(ip, now);
      this.underWay.set(ip, now);
      wake = Math.min(wake, now + AVATAR_ANSWER_WAIT_MS);
      void this.backend.downloadAvatar(ip).catch(logFailure("Asking for the picture of " + ip));
    }
    if (wake !== Infinity) this.timer = setTimeout(() => this.pump(), Math.max(0, wake - now));
  }
}

export const CameraAvatarContext = createContext<PictureRequests | undefined>(undefined);

// The picture for the camera's address, asked for while this is drawn.
export function useCameraAvatar(camera: Pick<Camera, "ip">): { avatarImgSrc: string | undefined } {
  const requests = useContext(CameraAvatarContext);
  const ip = camera.ip;
  useEffect(() => requests?.show(ip), [requests, ip]);
  const watch = useCallback((changed: () => void) => requests?.watch(ip, changed) ?? (() => {}), [requests, ip]);
  const avatarImgSrc = useSyncExternalStore(watch, () => requests?.picture(ip));
  return { avatarImgSrc };
}

// `interfaces`: the settings' network interfaces, which decide whether a
// camera whose pictures keep failing is in the wrong subnet.
export function CameraAvatarProvider({ interfaces: current, children }: { interfaces: InterfaceConfig[]; children: ReactNode }) {
  const backend = useBackend();
  const queryClient = useQueryClient();
  // Lives for the page's life, across list updates.
  const failures = useRef(new Map<string, number>());
  const interfaces = useRef<InterfaceConfig[]>([]);
  interfaces.current = current;
  const [requests, setRequests] = useState<PictureRequests | undefined>(undefined);

  useEffect(() => {
    const next = new PictureRequests(backend, (ip, payload) => {
      const answer = readPayload(payload);
      if (!answer || answer.ip !== ip) return undefined;
      const address = answer.error === "" ? pictureDataAddress(answer.avatar) : undefined;
      if (address !== undefined) {
        failures.current.set(ip, 0);
        updateStates(queryClient, ip, afterGoodPicture);
        return address;
      }
      // The last good picture stays.
      const count = (failures.current.get(ip) ?? 0) + 1;
      failures.current.set(ip, count);
      if (count >= FAILURES_FOR_ERROR) updateStates(queryClient, ip, (c) => afterFailedPictures(c, interfaces.current));
      return undefined;
    });
    setRequests(next);
    return () => next.stop();
  }, [backend, queryClient]);

  return <CameraAvatarContext.Provider value={requests}>{children}</CameraAvatarContext.Provider>;
}
