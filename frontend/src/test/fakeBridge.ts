// A stand-in for the program's runtime (window.velvo): records every call,
// answers from a table of handlers, and lets a test emit backend events.
import type { VelvoGlobal } from "../bridge/bridge";
import type { CameraRecord, SettingsRecord } from "../bridge/types";

type Handler = (...args: unknown[]) => unknown;

export interface FakeBridge {
  calls: { method: string; args: unknown[] }[];
  emitted: { name: string; argument: unknown }[];
  handlers: Record<string, Handler>;
  emit(name: string, argument: unknown): void;
  callsOf(method: string): unknown[][];
  listenerCount(name: string): number;
}

// The backend's side keeps what the page stores (language, view) in `settings`,
// as the program does.
export function installFakeBridge(
  handlers: Record<string, Handler> = {},
  settings: SettingsRecord = settingsRecord(),
): FakeBridge {
  const listeners = new Map<string, Set<(a: unknown) => void>>();
  const fake: FakeBridge = {
    calls: [],
    emitted: [],
    handlers: { ...defaultHandlers(settings), ...handlers },
    emit(name, argument) {
      for (const l of Array.from(listeners.get(name) ?? [])) l(argument);
    },
    callsOf(method) {
      return fake.calls.filter((c) => c.method === method).map((c) => c.args);
    },
    listenerCount(name) {
      return listeners.get(name)?.size ?? 0;
    },
  };
  const App = new Proxy(
    {},
    {
      get(_, method: string) {
        return (...args: unknown[]) => {
          fake.calls.push({ method, args });
          const handler = fake.handlers[method];
          if (!handler) return Promise.resolve(null);
          try {
            return Promise.resolve(handler(...args));
          } catch (e) {
            return Promise.reject(e);
          }
        };
      },
    },
  ) as VelvoGlobal["App"];
  window.velvo = {
    App,
    runtime: {
      EventsOn(name, callback) {
        if (!listeners.has(name)) listeners.set(name, new Set());
        listeners.get(name)!.add(callback);
        return () => listeners.get(name)?.delete(callback);
      },
      EventsOff(name) {
        listeners.delete(name);
      },
      EventsEmit(name, argument) {
        fake.emitted.push({ name, argument });
      },
    },
  };
  return fake;
}

export function settingsRecord(overrides: Partial<SettingsRecord> = {}): SettingsRecord {
  return {
    Version: "1.1.0",
    Window: { Height: 900, Width: 1800, X: 50, Y: 50 },
    View: "card",
    Language: "",
    ShowFirewallHint: false,
    DebugLogEnabled: false,
    FirewallFlag: "FW_NOT_SET",
    SearchInterval: 5,
    Cameras: [],
    Interfaces: {
      "10.0.0.1": { IP: "10.0.0.1", Port: 15055, Enabled: true, PortRange: [15055, 15155], Netmask: "255.255.255.0" },
    },
    ...overrides,
  };
}

// Records are numbered from 1 in each test (test/setup.ts starts each test
// with resetRecordNumbers), so a test's names and addresses do not depend
// on the tests run before it.
let serial = 0;
export function resetRecordNumbers() {
  serial = 0;
}

export function cameraRecord(overrides: Partial<CameraRecord> = {}): CameraRecord {
  serial += 1;
  return {
    ID: `uid-${serial}`,
    SerialNumber: `SN${serial}`,
    FirmwareVersion: "1.0",
    IP: `10.0.0.${10 + (serial % 200)}`,
    Netmask: "255.255.255.0",
    Model: "TKL-200",
    DeviceType: "Camera",
    Name: `cam${serial}`,
    Location: "hall",
    Timestamp: Date.now(),
    Favorite: false,
    CustomCamera: false,
    ConnectionState: "RUNTIME",
    CameraStates: "",
    InterfaceIP: "10.0.0.1",
    ...overrides,
  };
}

function defaultHandlers(settings: SettingsRecord): Record<string, Handler> {
  return {
    GetSettings: () => JSON.stringify(settings),
    SetLanguage: (lang) => {
      settings.Language = String(lang);
    },
    AddViewSettings: (view) => {
      settings.View = String(view);
    },
    GetLogFilePath: () => "/home/user/.local/share/VelvoVavi/VelvoVaviDeviceManager.log",
    GetFirewallRuleApp: () => ({ rule: "FW_NOT_SUPPORTED", flag: "FW_NOT_SET" }),
    GetCameraData: () => [],
  };
}
