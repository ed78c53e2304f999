// The configuration file: what export writes and which files import reads.
import type { SettingsRecord } from "../bridge/types";

export const IMPORT_MAX_BYTES = 5 * 1024 * 1024;

// Only the version and the cameras, the version first as the program writes
// its settings file, whatever order the record arrived in.
export function exportText(settings: SettingsRecord): string {
  return JSON.stringify({ Version: settings.Version, Cameras: settings.Cameras });
}

export function readText(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(file);
  });
}

// Too large, or plainly not JSON: left alone without a word. Many systems
// report no media type for .json files, so an empty one is accepted, and so
// is any name ending in "json" whatever type was reported.
export function isImportable(file: Pick<File, "size" | "type" | "name">): boolean {
  if (file.size > IMPORT_MAX_BYTES) return false;
  return file.type === "application/json" || file.type === "" || file.name.toLowerCase().endsWith("json");
}
