// The page's one way to the backend: the table of bound methods it calls and
// the events it hears, over the runtime the program serves with the page
// (window.velvo). No other module touches window.velvo.
import { useMemo } from "react";
import type {
  AddressUse,
  CameraRecord,
  FileFilter,
  FirewallAnswer,
  FoundAgain,
  RangeRefusal,
  ScanProgress,
  WindowReport,
} from "./types";

interface VelvoRuntime {
  EventsOn(name: string, callback: (argument: unknown) => void): () => void;
  EventsOff(name: string): void;
  EventsEmit(name: string, argument: unknown): void;
}

export interface VelvoGlobal {
  App: Record<string, (...args: unknown[]) => Promise<unknown>>;
  runtime: VelvoRuntime;
}

declare global {
  interface Window {
    velvo?: VelvoGlobal;
  }
}

interface Operation<Args extends unknown[], Result> {
  method: string;
  send: (...args: Args) => unknown[];
  // Carries the result type only; never read.
  result?: Result;
}

function op<Args extends unknown[] = [], Result = void>(
  method: string,
  send: (...args: Args) => unknown[] = (...args) => args,
): Operation<Args, Result> {
  return { method, send };
}

export const backendOperations = {
  getSettings: op<[], string>("GetSettings"),
  getLogFilePath: op<[], string>("GetLogFilePath"),
  checkFirewallState: op<[], FirewallAnswer>("GetFirewallRuleApp"),
  addFirewallRule: op("AddFirewallRuleApp"),
  deleteFirewallRule: op("DeleteFirewallRuleApp"),
  notSetFirewallRule: op("NotSetFirewallRuleApp"),
  changeFirewallHintState: op<[show: boolean]>("ChangeFirewallHintState"),
  enableDebugLogState: op<[enabled: boolean]>("EnableDebugLog"),
  updateInterfaceFunction: op<[ip: string, enabled: boolean]>("UpdateInterfaceList"),
  refreshInterfaceConfigs: op("RefreshInterfaceConfigs"),
  setLanguage: op<[lang: string]>("SetLanguage"),
  setView: op<[view: string]>("AddViewSettings"),
  setFavorite: op<[serialNumber: string, favorite: boolean]>("SetFavoriteStatus"),
  removeCameraList: op<[ips: string[]]>("RemoveCameraListFromSettings"),
  addCamera: op<[ip: string, addEvenIfUnreachable: boolean]>("AddCameraOverIP"),
  // The page's order puts the DHCP switch third; the backend wants it last.
  changeIPAddress: op<
    [serialNumber: string, id: string, useDHCP: boolean, ip: string, netmask: string, gateway: string, password: string]
  >("ChangeIPAddress", (serialNumber, id, useDHCP, ip, netmask, gateway, password) => [
    serialNumber,
    id,
    ip,
    netmask,
    gateway,
    password,
    useDHCP,
  ]),
  downloadAvatar: op<[ip: string]>("DownloadAvatar"),
  openBrowser: op<[ip: string]>("OpenBrowser"),
  openLog: op("OpenLog"),
  importSettings: op<[text: string]>("ImportSettings"),
  saveSettingsFile: op<[text: string]>("SaveSettingsFile"),
  // Any text through the save dialog (a download in a browser).
  saveFile: op<[text: string, defaultName: string, filters: FileFilter[]]>("SaveFile"),
  getLicensesTextFile: op("SaveLicensesFile"),
  closeApplication: op("CloseApplication"),
  // The current camera list, the same the feed sends as SendCameraData.
  getCameraData: op<[], CameraRecord[] | null>("GetCameraData"),
  // Ranges searched beyond the broadcast domain: null when stored, else why not.
  addScanRange: op<[name: string, range: string], RangeRefusal | null>("AddScanRange"),
  removeScanRange: op<[range: string]>("RemoveScanRange"),
  // The ranges named, every one when none is; false while a scan runs.
  startRangeScan: op<[ranges: string[]], boolean>("StartRangeScan"),
  cancelRangeScan: op("CancelRangeScan"),
  // Which addresses of a planned range are held (by this machine or a host on the link).
  probeAddresses: op<[addresses: string[]], AddressUse>("ProbeAddresses"),
  // After an IP change: whether the camera answers a find at its new address within 30 s.
  findCameraAt: op<[serialNumber: string, ip: string], FoundAgain>("FindCameraAt"),
};

// Events and their payloads, both ways.
export interface BackendEvents {
  SendCameraData: CameraRecord[] | null;
  SendError: string;
  windowChanged: WindowReport;
  ScanProgress: ScanProgress;
}

type Operations = typeof backendOperations;
type ArgsOf<O> = O extends Operation<infer A, unknown> ? A : never;
type ResultOf<O> = O extends { result?: infer R } ? R : never;

export type BackendBridge = {
  [K in keyof Operations]: (...args: ArgsOf<Operations[K]>) => Promise<ResultOf<Operations[K]>>;
} & {
  EventsOn<E extends keyof BackendEvents>(name: E, handler: (payload: BackendEvents[E]) => void): () => void;
  // Per-camera picture events ("SendAvatarImage" + address) have names of their own.
  EventsOnDynamic(name: string, handler: (payload: unknown) => void): () => void;
  EventsOff(name: string): void;
  EventsEmit<E extends keyof BackendEvents>(name: E, payload: BackendEvents[E]): void;
  // Whether the page sits in the program's own window (not a browser).
  inDesktopWindow(): boolean;
};

function velvo(): VelvoGlobal {
  const v = window.velvo;
  if (!v) throw new Error("the page's runtime (window.velvo) is missing");
  return v;
}

function call(name: keyof Operations, args: unknown[]): Promise<unknown> {
  const operation = backendOperations[name];
  let method: (...a: unknown[]) => Promise<unknown>;
  try {
    const found = velvo().App[operation.method];
    if (typeof found !== "function") throw new Error(`no method ${operation.method}`);
    method = found;
  } catch (error) {
    console.error("Error on backend function " + operation.method, error);
    return Promise.reject(error);
  }
  return method(...(operation.send as (...a: unknown[]) => unknown[])(...args));
}

export function createBackendBridge(): BackendBridge {
  const bridge: Record<string, unknown> = {};
  for (const name of Object.keys(backendOperations) as (keyof Operations)[]) {
    bridge[name] = (...args: unknown[]) => call(name, args);
  }
  const subscribe = (name: string, handler: (payload: never) => void) => {
    try {
      return velvo().runtime.EventsOn(name, handler as (argument: unknown) => void);
    } catch (error) {
      console.error("Error on backend function EventsOn " + name, error);
      return () => {};
    }
  };
  bridge.EventsOn = subscribe;
  bridge.EventsOnDynamic = subscribe;
  bridge.EventsOff = (name: string) => {
    try {
      velvo().runtime.EventsOff(name);
    } catch (error) {
      console.error("Error on backend function EventsOff " + name, error);
    }
  };
  bridge.EventsEmit = (name: string, payload: unknown) => {
    try {
      velvo().runtime.EventsEmit(name, payload);
    } catch (error) {
      console.error("Error on backend function EventsEmit " + name, error);
    }
  };
  bridge.inDesktopWindow = () => {
    const w = window as unknown as { webkit?: { messageHandlers?: Record<string, unknown> } };
    return Boolean(w.webkit?.messageHandlers?.velvo);
  };
  return bridge as BackendBridge;
}

// A failed call goes to the console with what failed and why: the page
// never turns a rejected call into a notice (the backend's own failures
// arrive as SendError events, and the call's caller shows nothing further).
export function logFailure(what: string): (reason: unknown) => void {
  return (reason) => console.error(`${what} failed:`, reason);
}

// One bridge per element for its life; it looks each method up at the moment
// of the call, so a runtime that arrives late is still found.
export function useBackend(): BackendBridge {
  return useMemo(createBackendBridge, []);
}
