// Running a batch: a row's states, the lock-out stop, cancel, and how the
// change's texts read.
import { describe, expect, it } from "vitest";
import { nextRowState, runBatch, verdictOf, type BatchStep, type RowEvent, type RowState, type Verdict } from "./run";
import type { PlanCamera } from "./plan";

const NOW = 1_000;

describe("a row", () => {
  const verdict = (v: Verdict): RowEvent => ({ type: "verdict", verdict: v });
  it.each<[string, RowState, RowEvent, RowState]>([
    ["starts", { state: "waiting" }, { type: "start" }, { state: "changing" }],
    ["is verified after the change", { state: "changing" }, verdict({ kind: "done" }), { state: "verifying" }],
    ["fails on a wrong password", { state: "changing" }, verdict({ kind: "wrong_password" }), { state: "failed", reason: "wrong_password", at: NOW }],
    [
      "fails blocked, with the block's end",
      { state: "changing" },
      verdict({ kind: "blocked", seconds: 30 }),
      { state: "failed", reason: "blocked", at: NOW, blockedUntil: NOW + 30_000 },
    ],
    ["fails unanswered", { state: "changing" }, verdict({ kind: "no_answer" }), { state: "failed", reason: "no_answer", at: NOW }],
    ["is done when found again", { state: "verifying" }, { type: "found", found: true, ip: "10.0.0.5" }, { state: "done", at: NOW }],
    [
      "is not verified, with its last known address, when not found",
      { state: "verifying" },
      { type: "found", found: false, ip: "192.168.0.90" },
      { state: "not_verified", lastIp: "192.168.0.90", at: NOW },
    ],
    ["is skipped when the batch stops before it", { state: "waiting" }, { type: "stop" }, { state: "skipped", at: NOW }],
    ["keeps its outcome when the batch stops", { state: "done", at: 5 }, { type: "stop" }, { state: "done", at: 5 }],
    ["ignores a verdict it does not wait for", { state: "waiting" }, verdict({ kind: "done" }), { state: "waiting" }],
    ["ignores a find it does not wait for", { state: "changing" }, { type: "found", found: true, ip: "" }, { state: "changing" }],
  ])("%s", (_, row, event, next) => {
    expect(nextRowState(row, event, NOW)).toEqual(next);
  });
});

describe("verdictOf", () => {
  it.each<[string, Verdict | null]>([
    ["Error: U-IP-03: IP change done\n", { kind: "done" }],
    ["Error: U-IP-02: Wrong password!\n", { kind: "wrong_password" }],
    ["Error: U-IP-05: IP change block (retry in 120 s)\n", { kind: "blocked", seconds: 120 }],
    ["Error: U-IP-04: IP change failure\n", { kind: "failure" }],
    ["Error: DHCP-03: Wrong version in SetIpInitAck\n", { kind: "protocol" }],
    // The finder's failures and other notices are not the change's.
    ["Error: UDP-01: Error in UDP dial\n", null],
    ["Error: M-01: IP Interface list refreshed!\n", null],
  ])("%j", (text, verdict) => {
    expect(verdictOf(text)).toEqual(verdict);
  });
});

describe("runBatch", () => {
  const steps: BatchStep<PlanCamera>[] = [1, 2, 3].map((n) => ({
    camera: { id: `id${n}`, serialNumber: `SN${n}`, name: `c${n}`, ip: "192.168.0.90" },
    address: `10.0.0.${n}`,
  }));

  // Verdicts by serial; every camera found again unless named in `lost`.
  async function run(verdicts: Record<string, Verdict>, options: { lost?: string[]; cancelAfter?: number } = {}) {
    const changed: string[] = [];
    const searched: string[] = [];
    const rows: RowState[] = steps.map(() => ({ state: "waiting" }));
    await runBatch(steps, {
      change: async ({ camera }) => {
        changed.push(camera.serialNumber);
        return verdicts[camera.serialNumber] ?? { kind: "done" };
      },
      findAgain: async ({ camera, address }) => {
        searched.push(`${camera.serialNumber}@${address}`);
        return options.lost?.includes(camera.serialNumber) ? { found: false, ip: camera.ip } : { found: true, ip: address };
      },
      now: () => NOW,
      cancelled: () => options.cancelAfter !== undefined && changed.length >= options.cancelAfter,
      update: (i, row) => (rows[i] = row),
    });
    return { changed, searched, states: rows.map((r) => r.state) };
  }

  it("changes each camera in turn and looks for it at its new address", async () => {
    expect(await run({}, { lost: ["SN2"] })).toEqual({
      changed: ["SN1", "SN2", "SN3"],
      searched: ["SN1@10.0.0.1", "SN2@10.0.0.2", "SN3@10.0.0.3"],
      states: ["done", "not_verified", "done"],
    });
  });

  it("goes on after a camera's own failure, and never looks for a camera that did not change", async () => {
    const r = await run({ SN1: { kind: "failure" }, SN2: { kind: "no_answer" } });
    expect(r.states).toEqual(["failed", "failed", "done"]);
    expect(r.searched).toEqual(["SN3@10.0.0.3"]);
  });

  it.each<[string, Verdict]>([
    ["a wrong password", { kind: "wrong_password" }],
    ["a blocked camera", { kind: "blocked", seconds: 300 }],
  ])("stops at the first camera refusing for %s: no other camera is asked", async (_, verdict) => {
    const r = await run({ SN1: verdict });
    expect(r.changed).toEqual(["SN1"]);
    expect(r.states).toEqual(["failed", "skipped", "skipped"]);
  });

  it("stops at a wrong password later in the batch, keeping what was done", async () => {
    const r = await run({ SN2: { kind: "wrong_password" } });
    expect(r.changed).toEqual(["SN1", "SN2"]);
    expect(r.states).toEqual(["done", "failed", "skipped"]);
  });

  it("cancel ends the batch before the next camera, the one under way finishing", async () => {
    const r = await run({}, { cancelAfter: 1 });
    expect(r.changed).toEqual(["SN1"]);
    expect(r.states).toEqual(["done", "skipped", "skipped"]);
  });
});
