// Address conflicts: two or more cameras answering with one address. A
// camera is in conflict when another camera with a different serial number
// holds the same address. Only cameras that answer count: an unreachable
// record (its address may long since belong to another device), a camera
// without an address, and the placeholder of a hand-added camera that never
// answered (serial "SN-...") are nobody's partner.
import { cameraTitle, type Camera } from "./camera";

const PLACEHOLDER_SERIAL = "SN-";

function counts(c: Camera): boolean {
  return c.ip !== "" && !c.isNotFound() && !c.serialNumber.startsWith(PLACEHOLDER_SERIAL);
}

// Per serial number in conflict, the other cameras at its address, named as
// dialogs name a camera ("name (serial)"), in list order.
export function addressConflicts(cameras: readonly Camera[]): Map<string, string> {
  const byAddress = new Map<string, Camera[]>();
  for (const c of cameras) {
    if (!counts(c)) continue;
    const list = byAddress.get(c.ip);
    if (list) list.push(c);
    else byAddress.set(c.ip, [c]);
  }
  const conflicts = new Map<string, string>();
  for (const list of byAddress.values()) {
    if (list.length < 2) continue;
    for (const c of list) {
      const others: string[] = [];
      for (const o of list) {
        if (o.serialNumber === c.serialNumber) continue;
        const title = cameraTitle(o);
        if (!others.includes(title)) others.push(title);
      }
      if (others.length > 0) conflicts.set(c.serialNumber, others.join(", "));
    }
  }
  return conflicts;
}

// `next` when it differs from `previous`, else `previous`: the drawn cards
// and rows compare by identity, and most list updates change no conflict.
export function sameOrNext(previous: Map<string, string>, next: Map<string, string>): Map<string, string> {
  if (previous.size !== next.size) return next;
  for (const [k, v] of next) if (previous.get(k) !== v) return next;
  return previous;
}
