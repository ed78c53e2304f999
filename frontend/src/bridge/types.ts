// Records as the backend sends them.

export interface CameraRecord {
  ID: string;
  SerialNumber: string;
  FirmwareVersion: string;
  IP: string;
  Netmask: string;
  Model: string;
  DeviceType: string;
  Name: string;
  Location: string;
  Timestamp?: number;
  Favorite: boolean;
  CustomCamera: boolean;
  ConnectionState: string;
  CameraStates?: string;
  InterfaceIP: string;
}

export interface InterfaceConfig {
  IP: string;
  Port: number;
  Enabled: boolean;
  PortRange: [number, number] | number[] | null;
  Netmask: string;
}

export interface WindowSettings {
  Height: number;
  Width: number;
  X: number;
  Y: number;
}

export interface SettingsRecord {
  Version: string;
  Window: WindowSettings;
  View: string;
  Language: string;
  ShowFirewallHint: boolean;
  DebugLogEnabled: boolean;
  FirewallFlag: string;
  SearchInterval: number;
  Cameras: CameraRecord[];
  Interfaces: Record<string, InterfaceConfig> | null;
  // Absent from files without ranges.
  ScanRanges?: ScanRange[];
}

export interface ScanRange {
  Name: string;
  Range: string;
}

export type RangeProblem = "notIpv4Range" | "reversed" | "tooManyAddresses" | "notCameraAddress" | "overlaps" | "nameTooLong";

export interface RangeRefusal {
  Problem: RangeProblem;
  // The stored range an overlapping one meets.
  Other: string;
}

export interface ScanProgress {
  Asked: number;
  Total: number;
  Found: number;
  SecondsLeft: number;
  Running: boolean;
  Cancelled: boolean;
}

export interface FirewallAnswer {
  rule: string;
  flag: string;
  // Whose firewall the rule lives in; absent means Windows.
  system?: string;
}

export interface WindowReport {
  width: number;
  height: number;
  x: number;
  y: number;
}

// A save dialog's file type: its name and its pattern ("*.csv").
export interface FileFilter {
  DisplayName: string;
  Pattern: string;
}

// ProbeAddresses' answer: the addresses held, and those on no subnet of the
// machine's, which could not be asked.
export interface AddressUse {
  inUse: string[];
  unchecked: string[];
}

// FindCameraAt's answer: found at the address asked for, and the address the
// camera was last seen at ("" if never).
export interface FoundAgain {
  found: boolean;
  ip: string;
}
