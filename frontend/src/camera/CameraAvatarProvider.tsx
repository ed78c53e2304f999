// The pictures of the cameras drawn on screen (the virtual lists draw those
// in view and a few rows either side), one TanStack Query query per address:
// asked for when a drawn camera first shows the address and again 30 s after
// its last answer while one does, never more often, with a few requests under
// way at a time. Failed requests in a row turn a camera "ERROR" (or
// "WRONG_SUBNET"); a good picture turns it back.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { notifyManager, queryOptions, useQuery, useQueryClient, type Query, type QueryClient } from "@tanstack/react-query";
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

// At most `size` tasks run at a time; the others wait in order. A task whose
// signal aborts while it waits never runs.
class Limiter {
  private running = 0;
  private readonly waiting = new Set<() => void>();

  constructor(private readonly size: number) {}

  run<T>(task: () => Promise<T>, signal: AbortSignal): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const start = () => {
        this.waiting.delete(start);
        signal.removeEventListener("abort", leave);
        this.running++;
        task()
          .then(resolve, reject)
          .finally(() => {
            this.running--;
            for (const next of this.waiting) {
              if (this.running >= this.size) break;
              next();
            }
          });
      };
      const leave = () => {
        this.waiting.delete(start);
        reject(signal.reason);
      };
      if (this.running < this.size) start();
      else {
        this.waiting.add(start);
        signal.addEventListener("abort", leave, { once: true });
      }
    });
  }
}

export const CAMERA_PICTURE = "CAMERA_PICTURE";
// The picture of an address: its data address, or null while none is known.
export const pictureKey = (ip: string) => [CAMERA_PICTURE, ip] as const;

// A request sent and awaiting its answer.
interface Sent {
  answer: Promise<string | null>;
  answered(): void;
  fail(reason: unknown): void;
}

// Due 30 s after the address's last answer (or its last request given up);
// not while a request is out.
function untilDue(query: Query<string | null>): number | false {
  const { fetchStatus, dataUpdatedAt, errorUpdatedAt } = query.state;
  if (fetchStatus !== "idle") return false;
  return Math.max(1, Math.max(dataUpdatedAt, errorUpdatedAt) + AVATAR_REFRESH_MS - Date.now());
}

// The pictures' queries and what their answers decide. A query has observers
// while a drawn camera shows its address; its address is listened to while
// it has, or while its request awaits the answer. Answers count wherever
// they come from: each good picture goes into the address's query, each
// failure into the address's count of failures in a row.
export class CameraPictures {
  // The settings' network interfaces, which decide whether a camera whose
  // pictures keep failing is in the wrong subnet.
  interfaces: InterfaceConfig[] = [];
  private readonly failures = new Map<string, number>();
  private readonly limiter = new Limiter(AVATAR_REQUESTS_UNDER_WAY);
  private readonly sent = new Map<string, Sent>();
  // Addresses whose query has observers.
  private readonly drawn = new Set<string>();
  private readonly listening = new Map<string, () => void>();

  constructor(
    private readonly backend: Pick<BackendBridge, "downloadAvatar" | "EventsOnDynamic">,
    private readonly queryClient: QueryClient,
  ) {}

  query(ip: string) {
    return queryOptions({
      queryKey: pictureKey(ip),
      // The signal ends a wait for a free request when the camera is no
      // longer drawn; a request already sent is still heard.
      queryFn: ({ signal }) => this.sent.get(ip)?.answer ?? this.limiter.run(() => this.send(ip), signal),
      enabled: ip !== "",
      staleTime: AVATAR_REFRESH_MS,
      refetchInterval: untilDue,
      refetchIntervalInBackground: true,
      refetchOnWindowFocus: false,
      refetchOnReconnect: false,
      retry: false,
      // A camera that leaves the list keeps its last picture for when it comes back.
      gcTime: Infinity,
    });
  }

  // Follows the pictures' observers until the returned function is called,
  // which also lets go of every address and ends every request.
  start(): () => void {
    const cache = this.queryClient.getQueryCache();
    const follow = (query: Query) => {
      const ip = query.queryKey[1] as string;
      if (query.getObserversCount() > 0) this.drawn.add(ip);
      else this.drawn.delete(ip);
      this.review(ip);
    };
    const unsubscribe = cache.subscribe((event) => {
      if ((event.type === "observerAdded" || event.type === "observerRemoved") && event.query.queryKey[0] === CAMERA_PICTURE) follow(event.query);
    });
    for (const query of cache.findAll({ queryKey: [CAMERA_PICTURE] })) follow(query);
    return () => {
      unsubscribe();
      this.drawn.clear();
      for (const sent of Array.from(this.sent.values())) sent.fail(new Error("the page's pictures stopped"));
      for (const off of this.listening.values()) off();
      this.listening.clear();
    };
  }

  private picture(ip: string): string | null {
    return this.queryClient.getQueryData<string | null>(pictureKey(ip)) ?? null;
  }

  // Resolves with the picture known once the answer is in; fails when the
  // call fails or no answer comes within 10 s, and says so in the console.
  private send(ip: string): Promise<string | null> {
    let settle!: { resolve(picture: string | null): void; reject(reason: unknown): void };
    const answer = new Promise<string | null>((resolve, reject) => (settle = { resolve, reject }));
    const end = () => {
      clearTimeout(timer);
      this.sent.delete(ip);
      this.review(ip);
    };
    const sent: Sent = {
      answer,
      answered: () => {
        end();
        settle.resolve(this.picture(ip));
      },
      fail: (reason) => {
        end();
        settle.reject(reason);
      },
    };
    const failed = (reason: unknown) => {
      if (this.sent.get(ip) !== sent) return;
      logFailure("Asking for the picture of " + ip)(reason);
      sent.fail(reason);
    };
    const timer = setTimeout(() => failed(new Error(`no answer within ${AVATAR_ANSWER_WAIT_MS / 1000} s`)), AVATAR_ANSWER_WAIT_MS);
    this.sent.set(ip, sent);
    this.review(ip);
    this.backend.downloadAvatar(ip).catch(failed);
    return answer;
  }

  // Listens to an address while a drawn camera shows it or its request is out.
  private review(ip: string) {
    const wanted = ip !== "" && (this.drawn.has(ip) || this.sent.has(ip));
    const off = this.listening.get(ip);
    if (wanted && !off) this.listening.set(ip, this.backend.EventsOnDynamic(AVATAR_EVENT + ip, (payload) => this.answered(ip, payload)));
    else if (!wanted && off) {
      off();
      this.listening.delete(ip);
    }
  }

  private answered(ip: string, payload: unknown) {
    const answer = readPayload(payload);
    if (!answer || answer.ip !== ip) return;
    const picture = answer.error === "" ? pictureDataAddress(answer.avatar) : undefined;
    // The picture and the state it decides are drawn together.
    notifyManager.batch(() => {
      if (picture !== undefined) {
        this.failures.set(ip, 0);
        this.queryClient.setQueryData(pictureKey(ip), picture);
        updateStates(this.queryClient, ip, afterGoodPicture);
        return;
      }
      // The last good picture stays.
      const count = (this.failures.get(ip) ?? 0) + 1;
      this.failures.set(ip, count);
      if (count >= FAILURES_FOR_ERROR) updateStates(this.queryClient, ip, (c) => afterFailedPictures(c, this.interfaces));
    });
    this.sent.get(ip)?.answered();
  }
}

export const CameraAvatarContext = createContext<CameraPictures | undefined>(undefined);

// The query of the picture for the camera's address, asked for while this is drawn.
export function useCameraPicture(camera: Pick<Camera, "ip">) {
  const pictures = useContext(CameraAvatarContext);
  if (!pictures) throw new Error("useCameraAvatar must be used within CameraAvatarContext.");
  return useQuery(pictures.query(camera.ip));
}

// The picture for the camera's address, asked for while this is drawn.
export function useCameraAvatar(camera: Pick<Camera, "ip">): { avatarImgSrc: string | undefined } {
  return { avatarImgSrc: useCameraPicture(camera).data ?? undefined };
}

// `interfaces`: the settings' network interfaces (see CameraPictures).
export function CameraAvatarProvider({ interfaces, children }: { interfaces: InterfaceConfig[]; children: ReactNode }) {
  const backend = useBackend();
  const queryClient = useQueryClient();
  // Lives for the page's life, across list updates.
  const [pictures] = useState(() => new CameraPictures(backend, queryClient));
  pictures.interfaces = interfaces;
  useEffect(() => pictures.start(), [pictures]);
  return <CameraAvatarContext.Provider value={pictures}>{children}</CameraAvatarContext.Provider>;
}
