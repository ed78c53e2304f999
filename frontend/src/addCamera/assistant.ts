// The add camera assistant's screens and how the backend's answers move it.

export type AssistantMode =
  | "add_camera"
  | "add_non_reachable_cam"
  | "add_found_cam"
  | "add_camera_success"
  | "add_camera_error";

const SCREEN_BY_CODE: Record<string, AssistantMode> = {
  "U-AC-01": "add_found_cam",
  "U-AC-02": "add_non_reachable_cam",
  "U-AC-03": "add_camera_success",
  "U-AC-04": "add_camera_error",
};

// The screen a SendError text leads to; null for texts that are not an
// outcome of adding a camera.
export function assistantScreenFor(text: string): AssistantMode | null {
  if (!text.startsWith("Error: U-AC")) return null;
  return SCREEN_BY_CODE[text.slice("Error: ".length, "Error: ".length + 7)] ?? null;
}
