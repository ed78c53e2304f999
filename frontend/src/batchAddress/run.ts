// Running a batch: one camera at a time, each through the IP change and then
// found again by its serial number at its new address. One at a time
// because the change's verdict (a SendError text) does not name its camera:
// with a single change under way each verdict is known to be its own, and a
// wrong password is seen on the first camera before a second one is asked.
import { decodeOutcome } from "../bridge/outcome";
import type { PlanCamera } from "./plan";

export type FailReason = "wrong_password" | "blocked" | "failure" | "protocol" | "no_answer";

export type RowState =
  | { state: "waiting" }
  | { state: "changing" }
  | { state: "verifying" }
  | { state: "done"; at: number }
  | { state: "not_verified"; lastIp: string; at: number }
  | { state: "failed"; reason: FailReason; at: number; blockedUntil?: number }
  | { state: "skipped"; at: number }; // the batch ended before its turn

export type RowEvent =
  | { type: "start" }
  | { type: "verdict"; verdict: Verdict }
  | { type: "found"; found: boolean; ip: string }
  | { type: "stop" };

export type Verdict =
  | { kind: "done" }
  | { kind: "wrong_password" }
  | { kind: "blocked"; seconds: number }
  | { kind: "failure" }
  | { kind: "protocol" }
  | { kind: "no_answer" };

// The camera cannot take a change this way (the DHCP exchange's failures).
const PROTOCOL_CODES = new Set(["DHCP-02", "DHCP-03", "DHCP-06", "OP-06"]);

// What the change's SendError texts say; null for texts of no concern here
// (the finder's own failures, notices of other actions).
export function verdictOf(text: string): Verdict | null {
  const outcome = decodeOutcome(text);
  if (outcome.for === "notice") return PROTOCOL_CODES.has(outcome.code) ? { kind: "protocol" } : null;
  if (outcome.for !== "ipChange" || outcome.verdict === undefined) return null;
  const v = outcome.verdict;
  return v.kind === "blocked" ? { kind: "blocked", seconds: Number(v.seconds || 0) } : v;
}

// One row's next state; an event that does not fit its state changes nothing.
export function nextRowState(row: RowState, event: RowEvent, now: number): RowState {
  if (event.type === "stop") return row.state === "waiting" ? { state: "skipped", at: now } : row;
  if (row.state === "waiting" && event.type === "start") return { state: "changing" };
  if (row.state === "changing" && event.type === "verdict") {
    const v = event.verdict;
    if (v.kind === "done") return { state: "verifying" };
    if (v.kind === "blocked") return { state: "failed", reason: "blocked", at: now, blockedUntil: now + v.seconds * 1000 };
    return { state: "failed", reason: v.kind, at: now };
  }
  if (row.state === "verifying" && event.type === "found")
    return event.found ? { state: "done", at: now } : { state: "not_verified", lastIp: event.ip, at: now };
  return row;
}

// A verdict that ends the whole batch: the password is wrong, or the camera
// already blocks it; the next camera would only count one more failure.
export function stopsBatch(v: Verdict): boolean {
  return v.kind === "wrong_password" || v.kind === "blocked";
}

export interface BatchStep<C extends PlanCamera> {
  camera: C;
  address: string; // "" with DHCP
}

export interface BatchDeps<C extends PlanCamera> {
  // Sends the change and resolves with its verdict.
  change(step: BatchStep<C>): Promise<Verdict>;
  // Resolves once the camera was found again (or the search gave up).
  findAgain(step: BatchStep<C>): Promise<{ found: boolean; ip: string }>;
  now(): number;
  cancelled(): boolean;
  update(index: number, row: RowState): void;
}

export async function runBatch<C extends PlanCamera>(steps: readonly BatchStep<C>[], deps: BatchDeps<C>): Promise<void> {
  const rows: RowState[] = steps.map(() => ({ state: "waiting" }));
  const apply = (i: number, event: RowEvent) => {
    rows[i] = nextRowState(rows[i]!, event, deps.now());
    deps.update(i, rows[i]!);
  };
  const stopFrom = (first: number) => {
    for (let j = first; j < steps.length; j++) apply(j, { type: "stop" });
  };
  for (let i = 0; i < steps.length; i++) {
    if (deps.cancelled()) return stopFrom(i);
    apply(i, { type: "start" });
    const verdict = await deps.change(steps[i]!);
    apply(i, { type: "verdict", verdict });
    if (stopsBatch(verdict)) return stopFrom(i + 1);
    if (verdict.kind !== "done") continue;
    const found = await deps.findAgain(steps[i]!).catch(() => ({ found: false, ip: "" }));
    apply(i, { type: "found", ...found });
  }
}

// The verdict of one change: the first of the change's own texts, or
// "no_answer" once `limitMs` passed without one.
export function awaitVerdict(
  subscribe: (handler: (text: string) => void) => () => void,
  send: () => Promise<unknown>,
  limitMs: number,
): Promise<Verdict> {
  return new Promise((resolve) => {
    let settled = false;
    const finish = (v: Verdict) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      unsubscribe();
      resolve(v);
    };
    const unsubscribe = subscribe((text) => {
      const v = typeof text === "string" ? verdictOf(text) : null;
      if (v) finish(v);
    });
    const timer = setTimeout(() => finish({ kind: "no_answer" }), limitMs);
    send().catch(() => finish({ kind: "failure" }));
  });
}
