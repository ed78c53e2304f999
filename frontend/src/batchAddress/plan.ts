// The plan of a batch of address changes: which camera gets which address.
// Addresses are taken in order from the first one, within its subnet; the
// subnet's network and broadcast addresses, the gateway, and every address
// in use (a camera of the list has it, or a host answered for it on the
// link) are skipped. A camera being moved still holds its present address
// until its turn comes, so that address is in use too: handing it to an
// earlier camera of the batch would put two cameras on it.
import { formatIPv4, parseIPv4 } from "../camera/ipv4";

export interface PlanCamera {
  id: string;
  serialNumber: string;
  name: string;
  ip: string;
}

export type SkipReason = "network" | "broadcast" | "gateway" | "camera" | "host";

export type PlanLine<C extends PlanCamera = PlanCamera> =
  | { kind: "camera"; camera: C; address: string } // address "" with DHCP
  | { kind: "skipped"; address: string; reason: SkipReason };

export type PlanProblem = "first_address" | "netmask" | "gateway";

export interface Plan<C extends PlanCamera = PlanCamera> {
  lines: PlanLine<C>[];
  // Cameras left without an address; the batch cannot start while any are.
  missing: number;
  problem?: PlanProblem;
}

export interface PlanInput<C extends PlanCamera> {
  cameras: readonly C[]; // in the order they are to be changed
  dhcp: boolean;
  firstAddress: string;
  netmask: string;
  gateway: string; // "" for none
  listAddresses: readonly string[]; // every camera's address in the list, those of the batch included
  linkInUse: ReadonlySet<string>; // addresses a host answered for
}

// A netmask is ones, then zeros; /31 and /32 leave no address to give.
export function maskBits(mask: string): number | undefined {
  const n = parseIPv4(mask);
  if (n === undefined) return undefined;
  const bits = n.toString(2).padStart(32, "0");
  const ones = bits.indexOf("0") < 0 ? 32 : bits.indexOf("0");
  return bits.slice(ones).includes("1") || ones > 30 || ones === 0 ? undefined : ones;
}

export function planBatch<C extends PlanCamera>(input: PlanInput<C>): Plan<C> {
  if (input.dhcp) return { lines: input.cameras.map((camera) => ({ kind: "camera", camera, address: "" })), missing: 0 };
  const none = (problem: PlanProblem): Plan<C> => ({ lines: [], missing: input.cameras.length, problem });
  const first = parseIPv4(input.firstAddress);
  if (first === undefined) return none("first_address");
  const bits = maskBits(input.netmask);
  if (bits === undefined) return none("netmask");
  const gateway = input.gateway === "" ? undefined : parseIPv4(input.gateway);
  if (input.gateway !== "" && gateway === undefined) return none("gateway");
  const size = 2 ** (32 - bits);
  const network = first - (first % size);
  const broadcast = network + size - 1;
  const taken = new Set(input.listAddresses.map(parseIPv4).filter((n) => n !== undefined));
  const lines: PlanLine<C>[] = [];
  let next = 0;
  for (let n = first; n <= broadcast && next < input.cameras.length; n++) {
    const address = formatIPv4(n);
    const reason: SkipReason | undefined =
      n === network
        ? "network"
        : n === broadcast
          ? "broadcast"
          : n === gateway
            ? "gateway"
            : taken.has(n)
              ? "camera"
              : input.linkInUse.has(address)
                ? "host"
                : undefined;
    if (reason) lines.push({ kind: "skipped", address, reason });
    else lines.push({ kind: "camera", camera: input.cameras[next++]!, address });
  }
  return { lines, missing: input.cameras.length - next };
}

// The addresses the plan hands out that the link has not been asked about yet.
export function unprobedAddresses(plan: Plan, probed: ReadonlySet<string>): string[] {
  return plan.lines.flatMap((l) => (l.kind === "camera" && l.address !== "" && !probed.has(l.address) ? [l.address] : []));
}

export type BatchOrder = "selection" | "serial" | "name" | "address";

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

// The cameras in the order the user chose; equal keys keep the selection's order.
export function orderCameras<C extends PlanCamera>(cameras: readonly C[], order: BatchOrder): C[] {
  const keyed = [...cameras];
  if (order === "serial") keyed.sort((a, b) => collator.compare(a.serialNumber, b.serialNumber));
  if (order === "name") keyed.sort((a, b) => collator.compare(a.name, b.name));
  // A camera without a usable address goes last.
  const at = (c: C) => parseIPv4(c.ip) ?? 2 ** 32;
  if (order === "address") keyed.sort((a, b) => at(a) - at(b));
  return keyed;
}
