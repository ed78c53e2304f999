// The table's order from its sort keys: stable, n log n, on the cameras
// themselves (the table's own row model would build an object per camera on
// every list update).
import { stateOrder, type Camera } from "../camera/camera";

export interface SortKey {
  id: string;
  desc: boolean;
}

export const TEXT_COLUMNS = [
  "name",
  "location",
  "ip",
  "firmwareVersion",
  "deviceType",
  "model",
  "serialNumber",
  "interfaceIP",
] as const;
type TextColumn = (typeof TEXT_COLUMNS)[number];

function sortValue(camera: Camera, id: string): string | number {
  if (id === "status") return stateOrder[camera.connectionState] ?? 5;
  return (camera[id as TextColumn] ?? "").toLowerCase();
}

export function sortCameras(cameras: Camera[], keys: SortKey[]): Camera[] {
  if (keys.length === 0) return cameras;
  const decorated = cameras.map((camera, index) => ({ camera, index, values: keys.map((k) => sortValue(camera, k.id)) }));
  decorated.sort((a, b) => {
    for (let k = 0; k < keys.length; k++) {
      const x = a.values[k]!;
      const y = b.values[k]!;
      if (x !== y) return (x < y ? -1 : 1) * (keys[k]!.desc ? -1 : 1);
    }
    return a.index - b.index;
  });
  return decorated.map((d) => d.camera);
}
