// A camera as the page shows it: the record's descriptive fields and one
// display state, which the page works out from the backend's state, the
// previous display state, the model name and the age of the last answer.
import type { CameraRecord, InterfaceConfig } from "../bridge/types";
import type { Severity } from "../components/HintBox";
import { parseIPv4 } from "./ipv4";

export type DisplayState = "RUNTIME" | "NOT_FOUND" | "WRONG_SUBNET" | "ERROR" | "SERVICE";

// Answers older than this make a camera unreachable.
export const STALE_AFTER_MS = 15_000;

export function mapConnectionState(
  connectionState: string,
  previousState: string | undefined,
  model: string,
  timestamp: number | undefined,
  now: number,
): string {
  if (timestamp !== undefined && timestamp > 0 && now - timestamp > STALE_AFTER_MS) return "NOT_FOUND";
  // The page's own verdicts from failed pictures hold until a picture succeeds.
  if (previousState === "WRONG_SUBNET" || previousState === "ERROR") return previousState;
  if (connectionState === "WRONG_SUBNET" || connectionState === "ERROR") return connectionState;
  if (model.includes("(Service)")) return "SERVICE";
  return connectionState;
}

export class Camera {
  constructor(
    readonly id: string,
    readonly serialNumber: string,
    readonly firmwareVersion: string,
    readonly ip: string,
    readonly netMask: string,
    readonly model: string,
    readonly deviceType: string,
    readonly name: string,
    readonly location: string,
    readonly favorite: boolean,
    readonly customCamera: boolean,
    // A state outside the five known ones passes through unchanged.
    readonly connectionState: DisplayState | string,
    readonly interfaceIP: string,
  ) {}

  static fromBackend(record: CameraRecord, previousState?: string, now: number = Date.now()): Camera {
    const text = (v: unknown) => (typeof v === "string" ? v : "");
    return new Camera(
      text(record.ID),
      text(record.SerialNumber),
      text(record.FirmwareVersion),
      text(record.IP),
      text(record.Netmask),
      text(record.Model),
      text(record.DeviceType),
      text(record.Name),
      text(record.Location),
      record.Favorite === true,
      record.CustomCamera === true,
      mapConnectionState(
        text(record.ConnectionState),
        previousState,
        text(record.Model),
        typeof record.Timestamp === "number" ? record.Timestamp : undefined,
        now,
      ),
      text(record.InterfaceIP),
    );
  }

  // Same values in every field: an update that changes nothing about a
  // camera need not redraw it.
  equals(other: Camera): boolean {
    return (
      this === other ||
      (this.id === other.id &&
        this.serialNumber === other.serialNumber &&
        this.firmwareVersion === other.firmwareVersion &&
        this.ip === other.ip &&
        this.netMask === other.netMask &&
        this.model === other.model &&
        this.deviceType === other.deviceType &&
        this.name === other.name &&
        this.location === other.location &&
        this.favorite === other.favorite &&
        this.customCamera === other.customCamera &&
        this.connectionState === other.connectionState &&
        this.interfaceIP === other.interfaceIP)
    );
  }

  with(changes: Partial<Pick<Camera, "favorite" | "connectionState">>): Camera {
    return new Camera(
      this.id,
      this.serialNumber,
      this.firmwareVersion,
      this.ip,
      this.netMask,
      this.model,
      this.deviceType,
      this.name,
      this.location,
      changes.favorite ?? this.favorite,
      this.customCamera,
      changes.connectionState ?? this.connectionState,
      this.interfaceIP,
    );
  }

  isKyro(): boolean {
    const m = this.model.toLowerCase();
    return m.includes("kelmar") || m.includes("vadun");
  }
  isVelvoVavi(): boolean {
    const m = this.model.toLowerCase();
    return m.includes("tesk") || m.includes("tkl") || m.includes("tmv");
  }
  isOtherCamera(): boolean {
    return !this.isKyro() && !this.isVelvoVavi();
  }

  isInRuntime(): boolean {
    return this.connectionState === "RUNTIME";
  }
  isNotFound(): boolean {
    return this.connectionState === "NOT_FOUND";
  }
  isInService(): boolean {
    return this.connectionState === "SERVICE";
  }
  isWrongSubnet(): boolean {
    return this.connectionState === "WRONG_SUBNET";
  }
  isErrorState(): boolean {
    return this.connectionState === "ERROR";
  }
  isFavorite(): boolean {
    return this.favorite;
  }
  isCustomCamera(): boolean {
    return this.customCamera;
  }
  hasInterfaceIP(): boolean {
    return this.interfaceIP !== "";
  }

  getConnectionStateIcon(): Severity {
    return stateSeverity(this.connectionState);
  }

  isShownInDM(): boolean {
    return !this.isNotFound() || this.favorite;
  }
  isDeletable(): boolean {
    return this.isNotFound() || (this.customCamera && !this.hasInterfaceIP());
  }
  // Selected to be removed together, or to be given addresses together.
  isSelectable(): boolean {
    return this.isDeletable() || this.isIPEditable();
  }
  // A camera that has lost its address has no web page to open.
  isVistaroAvailable(): boolean {
    if (this.ip === "") return false;
    return this.isInRuntime() || this.isInService() || (this.isWrongSubnet() && !this.hasInterfaceIP());
  }
  isIPEditable(): boolean {
    if (this.hasInterfaceIP()) return !this.isNotFound();
    return this.customCamera && !this.isNotFound() && !this.isErrorState();
  }
}

// How dialogs name a camera: its name and serial number, or whichever of
// the two it has.
export function cameraTitle(camera: Pick<Camera, "name" | "serialNumber">): string {
  if (camera.name === "") return camera.serialNumber;
  return camera.serialNumber === "" ? camera.name : `${camera.name} (${camera.serialNumber})`;
}

export function stateSeverity(state: string): Severity {
  switch (state) {
    case "RUNTIME":
      return "success";
    case "WRONG_SUBNET":
      return "warning";
    case "SERVICE":
      return "info";
    default:
      return "error";
  }
}

// Card and row backgrounds by display state; RUNTIME keeps the white card.
export const stateBackground: Record<string, string | undefined> = {
  NOT_FOUND: "#fccad4",
  ERROR: "#fccad4",
  WRONG_SUBNET: "#ffdaa3",
  SERVICE: "#b4c3ff",
};

// The camera's own mask decides both sides, and the interface must use the
// same mask: a camera with another mask is always in the wrong subnet.
export function inSameSubnet(cameraIp: string, cameraMask: string, interfaceIp: string, interfaceMask: string): boolean {
  const a = parseIPv4(cameraIp);
  const m = parseIPv4(cameraMask);
  const i = parseIPv4(interfaceIp);
  const n = parseIPv4(interfaceMask);
  if (a === undefined || m === undefined || i === undefined || n === undefined) return false;
  return n === m && (a & m) === (i & m);
}

export function checkInterfaceSubnet(
  interfaces: InterfaceConfig[],
  camera: Pick<Camera, "ip" | "netMask" | "interfaceIP">,
): { matchedInterface: InterfaceConfig | undefined; cameraInWrongSubnet: boolean } {
  const matchedInterface = interfaces.find((i) => i.IP === camera.interfaceIP);
  const inSubnet =
    matchedInterface !== undefined &&
    matchedInterface.Enabled &&
    matchedInterface.Netmask !== "" &&
    inSameSubnet(camera.ip, camera.netMask, matchedInterface.IP, matchedInterface.Netmask);
  return { matchedInterface, cameraInWrongSubnet: !inSubnet };
}

// The state order of the table's status column, ascending.
export const stateOrder: Record<string, number> = {
  ERROR: 0,
  NOT_FOUND: 1,
  WRONG_SUBNET: 2,
  SERVICE: 3,
  RUNTIME: 4,
};
