// The configuration file: what export writes, and what import takes, with
// the reason, in the user's terms, for a file it does not take.
import type { SettingsRecord } from "../bridge/types";
import type { TranslationKey } from "../i18n/i18n";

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

// Why a file is not imported: a translation key and its values (the file's
// name is added by the caller).
export interface ImportProblem {
  key: TranslationKey;
  values?: Record<string, string | number>;
}

// Too large, or plainly not JSON. Many systems report no media type for
// .json files, so an empty one is accepted, and so is any name ending in
// "json" whatever type was reported.
export function importFileProblem(file: Pick<File, "size" | "type" | "name">): ImportProblem | undefined {
  if (file.size > IMPORT_MAX_BYTES) return { key: "import_problem_too_large" };
  const json = file.type === "application/json" || file.type === "" || file.name.toLowerCase().endsWith("json");
  return json ? undefined : { key: "import_problem_not_json" };
}

// Each camera entry's keys and their types, as the program reads them; one
// entry it cannot read makes it refuse the whole file. "InterfaceIP" is
// optional.
const CAMERA_KEYS: [string, "string" | "boolean"][] = [
  ["ID", "string"],
  ["SerialNumber", "string"],
  ["FirmwareVersion", "string"],
  ["IP", "string"],
  ["Netmask", "string"],
  ["Model", "string"],
  ["DeviceType", "string"],
  ["Name", "string"],
  ["Location", "string"],
  ["Favorite", "boolean"],
  ["CustomCamera", "boolean"],
  ["ConnectionState", "string"],
];

// The number of cameras the text would import, or why it cannot. Only an
// object with a "Cameras" list (null for none, as an empty export may hold)
// is a camera list: anything else would empty the user's list for nothing.
export function checkImportText(text: string): { cameras: number } | { problem: ImportProblem } {
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch {
    return { problem: { key: "import_problem_not_json" } };
  }
  if (typeof root !== "object" || root === null || Array.isArray(root) || !("Cameras" in root)) {
    return { problem: { key: "import_problem_no_camera_list" } };
  }
  const list = (root as { Cameras: unknown }).Cameras;
  if (list === null) return { cameras: 0 };
  if (!Array.isArray(list)) return { problem: { key: "import_problem_no_camera_list" } };
  for (const [i, entry] of list.entries()) {
    if (typeof entry !== "object" || entry === null || Array.isArray(entry)) {
      return { problem: { key: "import_problem_not_a_camera", values: { number: i + 1 } } };
    }
    const camera = entry as Record<string, unknown>;
    const bad = CAMERA_KEYS.find(([key, type]) => typeof camera[key] !== type);
    if (bad) return { problem: { key: "import_problem_camera_field", values: { number: i + 1, key: bad[0] } } };
  }
  return { cameras: list.length };
}
