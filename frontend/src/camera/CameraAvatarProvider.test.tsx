// Pictures and the display states that their failures and successes decide.
import { act, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createBackendBridge } from "../bridge/bridge";
import { cameraRecord, installFakeBridge } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";
import { AVATAR_EVENT, pictureDataAddress, PictureRequests } from "./CameraAvatarProvider";

// The whole page's first render may take a while on a busy machine.
const FIRST_LIST = { timeout: 10_000 };

// The cache tells its observers on a later tick.
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 30)));

const PNG = btoa("\x89PNG\r\n\x1a\n\0\0\0\rIHDR");
const JPEG = btoa("\xff\xd8\xff\xe0\0\x10JFIF\0");
const GIF = btoa("GIF89a\x01\0\x01\0\0\0");

describe("pictureDataAddress", () => {
  it.each([
    [PNG, "data:image/png;base64," + PNG],
    [JPEG, "data:image/jpeg;base64," + JPEG],
    [GIF, undefined],
    [btoa("<svg onload=alert(1)>"), undefined],
    ["not base64 at all!", undefined],
    ["", undefined],
  ])("%j", (base64, address) => {
    expect(pictureDataAddress(base64)).toBe(address);
  });
});

describe("the picture store", () => {
  it("counts failures per address, turns cameras ERROR or WRONG_SUBNET at three, and a good picture turns them back", async () => {
    const fake = installFakeBridge({
      GetCameraData: () => [
        cameraRecord({ IP: "10.0.0.20", Name: "inside" }),
        // Found on 10.0.0.1/24 but configured for another subnet.
        cameraRecord({ IP: "10.0.5.20", Name: "outside" }),
      ],
    });
    await renderApp("en");
    await screen.findAllByTestId("camera-card", {}, FIRST_LIST);
    await waitFor(() => expect(fake.callsOf("DownloadAvatar").flat().sort()).toEqual(["10.0.0.20", "10.0.5.20"]), FIRST_LIST);

    const card = (ip: string) => document.querySelector(`[data-testid=camera-card][data-ip="${ip}"]`)!;
    const answer = (ip: string, avatar: string, error = "") =>
      act(() => fake.emit("SendAvatarImage" + ip, JSON.stringify({ ip, avatar, error })));
    const fail = (ip: string) => answer(ip, "", "HTTP-01: Http request was not successful");

    fail("10.0.0.20");
    fail("10.0.0.20");
    // A payload for another address, or one that is not JSON, counts for nothing.
    act(() => fake.emit("SendAvatarImage10.0.0.20", JSON.stringify({ ip: "10.0.0.21", avatar: "", error: "x" })));
    act(() => fake.emit("SendAvatarImage10.0.0.20", "{not json"));
    await settle();
    expect(card("10.0.0.20")).toHaveClass("camera-color-RUNTIME");
    fail("10.0.0.20");
    await waitFor(() => expect(card("10.0.0.20")).toHaveClass("camera-color-ERROR"));
    for (let i = 0; i < 3; i++) fail("10.0.5.20");
    await waitFor(() => expect(card("10.0.5.20")).toHaveClass("camera-color-WRONG_SUBNET"));

    // A list update keeps the page's verdict, and asks for no picture again
    // within 30 s.
    const asked = fake.callsOf("DownloadAvatar").length;
    act(() => fake.emit("SendCameraData", [cameraRecord({ IP: "10.0.0.20", Name: "inside" }), cameraRecord({ IP: "10.0.5.20", Name: "outside" })]));
    await waitFor(() => expect(card("10.0.0.20")).toHaveClass("camera-color-ERROR"));
    await settle();
    expect(fake.callsOf("DownloadAvatar").length).toBe(asked);

    answer("10.0.0.20", PNG);
    await waitFor(() => expect(card("10.0.0.20")).toHaveClass("camera-color-RUNTIME"));
    const picture = card("10.0.0.20").querySelector("img[data-testid=camera-picture]");
    expect(picture).toHaveAttribute("src", "data:image/png;base64," + PNG);

    // Failures after a good picture keep it; the count starts again from 0.
    fail("10.0.0.20");
    fail("10.0.0.20");
    await settle();
    expect(card("10.0.0.20")).toHaveClass("camera-color-RUNTIME");
    expect(card("10.0.0.20").querySelector("img")).toHaveAttribute("src", "data:image/png;base64," + PNG);
    fail("10.0.0.20");
    await waitFor(() => expect(card("10.0.0.20")).toHaveClass("camera-color-ERROR"));
    expect(card("10.0.0.20").querySelector("img")).toHaveAttribute("src", "data:image/png;base64," + PNG);

    // Something that is neither PNG nor JPEG is not shown, and counts as a failure.
    answer("10.0.5.20", GIF);
    expect(card("10.0.5.20").querySelector("img")).toBeNull();
    await waitFor(() => expect(card("10.0.5.20")).toHaveClass("camera-color-WRONG_SUBNET"));
    answer("10.0.5.20", JPEG);
    await waitFor(() => expect(card("10.0.5.20")).toHaveClass("camera-color-RUNTIME"));
  });
});

// Steps of a scenario: draw or stop drawing a camera at an address, answer a
// request, let time pass, and check which addresses were asked for since
// the last check.
type Step =
  | { show: string }
  | { hide: string }
  | { answer: string }
  | { wait: number }
  | { asked: string[] };

describe("which pictures are asked for, and when", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const a = "10.0.0.11", b = "10.0.0.12", c = "10.0.0.13", d = "10.0.0.14", e = "10.0.0.15", f = "10.0.0.16";
  it.each<[string, Step[], string[]]>([
    [
      "a drawn camera at once, again after 30 s while it stays drawn",
      [{ show: a }, { asked: [a] }, { answer: a }, { wait: 29_999 }, { asked: [] }, { wait: 1 }, { asked: [a] }],
      [a],
    ],
    [
      "two cameras at one address: one request",
      [{ show: a }, { show: a }, { asked: [a] }, { hide: a }, { answer: a }, { wait: 30_000 }, { asked: [a] }],
      [a],
    ],
    [
      "drawn again within 30 s: not asked again before the 30 s are up",
      [{ show: a }, { asked: [a] }, { answer: a }, { hide: a }, { wait: 10_000 }, { show: a }, { asked: [] }, { wait: 20_000 }, { asked: [a] }],
      [a],
    ],
    [
      "no longer drawn: never asked again, and not listened to",
      [{ show: a }, { asked: [a] }, { answer: a }, { hide: a }, { wait: 90_000 }, { asked: [] }],
      [],
    ],
    [
      "a camera whose address changed: the new address at once",
      [{ show: a }, { asked: [a] }, { answer: a }, { hide: a }, { show: b }, { asked: [b] }],
      [b],
    ],
    [
      "at most four under way; each answer lets the next one go",
      [
        { show: a }, { show: b }, { show: c }, { show: d }, { show: e }, { show: f },
        { asked: [a, b, c, d] },
        { wait: 5_000 }, { asked: [] },
        { answer: b }, { asked: [e] },
        { answer: a }, { asked: [f] },
      ],
      [a, b, c, d, e, f],
    ],
    [
      "a request never answered stops counting after 10 s",
      [
        { show: a }, { show: b }, { show: c }, { show: d }, { show: e },
        { asked: [a, b, c, d] },
        { wait: 9_999 }, { asked: [] },
        { wait: 1 }, { asked: [e] },
      ],
      [a, b, c, d, e],
    ],
    [
      "an answer still awaited for a camera no longer drawn is heard, then let go",
      [{ show: a }, { hide: a }, { asked: [a] }, { answer: a }, { wait: 30_000 }, { asked: [] }],
      [],
    ],
  ])("%s", (_, steps, listenedAtEnd) => {
    const fake = installFakeBridge();
    const requests = new PictureRequests(createBackendBridge(), (ip) => "picture of " + ip);
    const hides = new Map<string, (() => void)[]>();
    let seen = 0;
    for (const step of steps) {
      if ("show" in step) hides.set(step.show, [...(hides.get(step.show) ?? []), requests.show(step.show)]);
      else if ("hide" in step) hides.get(step.hide)!.pop()!();
      else if ("answer" in step) {
        fake.emit(AVATAR_EVENT + step.answer, JSON.stringify({ ip: step.answer, avatar: "", error: "" }));
        expect(requests.picture(step.answer)).toBe("picture of " + step.answer);
      } else if ("wait" in step) vi.advanceTimersByTime(step.wait);
      else {
        const calls = fake.callsOf("DownloadAvatar");
        expect(calls.slice(seen).flat()).toEqual(step.asked);
        seen = calls.length;
      }
    }
    expect([a, b, c, d, e, f].filter((ip) => fake.listenerCount(AVATAR_EVENT + ip) > 0)).toEqual(listenedAtEnd);
    requests.stop();
    expect([a, b, c, d, e, f].filter((ip) => fake.listenerCount(AVATAR_EVENT + ip) > 0)).toEqual([]);
  });
});

describe("pictures of a long list", () => {
  it("are asked for only for the cameras drawn, and a list update asks for none again", async () => {
    const records = Array.from({ length: 500 }, (_, i) =>
      cameraRecord({ IP: `10.0.${Math.floor(i / 250)}.${(i % 250) + 2}`, InterfaceIP: "10.0.0.1" }),
    );
    const fake = installFakeBridge({
      GetCameraData: () => records,
      // The runtime answers a moment later, as the program does.
      DownloadAvatar: (ip) =>
        void setTimeout(() => fake.emit(AVATAR_EVENT + String(ip), JSON.stringify({ ip, avatar: PNG, error: "" })), 5),
    });
    await renderApp("en");
    await screen.findAllByTestId("camera-card", {}, FIRST_LIST);
    const drawn = () => screen.getAllByTestId("camera-card").map((card) => card.getAttribute("data-ip")!);
    await waitFor(() => expect(screen.getAllByTestId("camera-picture")).toHaveLength(drawn().length), FIRST_LIST);
    const asked = fake.callsOf("DownloadAvatar").flat();
    expect(drawn().length).toBeLessThan(records.length / 4);
    expect([...asked].sort()).toEqual([...drawn()].sort());

    act(() => fake.emit("SendCameraData", records.map((r) => ({ ...r, Timestamp: Date.now() }))));
    await settle();
    expect(fake.callsOf("DownloadAvatar")).toHaveLength(asked.length);
  });
});
