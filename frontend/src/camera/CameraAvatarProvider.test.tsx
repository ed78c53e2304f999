// Pictures and the display states that their failures and successes decide.
import { act, render, screen, waitFor } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { makeQueryClient } from "../app/AppRoot";
import { cameraRecord, installFakeBridge } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";
import { AVATAR_EVENT, CameraAvatarProvider, pictureDataAddress, pictureKey, useCameraAvatar } from "./CameraAvatarProvider";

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
// request, let time pass, have the runtime refuse the calls for an address,
// and check which addresses were asked for, or given up in the console,
// since the last check.
type Step =
  | { show: string }
  | { hide: string }
  | { answer: string }
  | { wait: number }
  | { refuse: string }
  | { asked: string[] }
  | { givenUp: string[] };

describe("which pictures are asked for, and when", () => {
  let consoleError: MockInstance<typeof console.error>;
  beforeEach(() => {
    vi.useFakeTimers();
    consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    consoleError.mockRestore();
    vi.useRealTimers();
  });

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
      "drawn again while its answer is awaited: not asked again",
      [{ show: a }, { asked: [a] }, { hide: a }, { show: a }, { asked: [] }, { answer: a }, { wait: 29_999 }, { asked: [] }, { wait: 1 }, { asked: [a] }],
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
        { wait: 1 }, { asked: [e] }, { givenUp: [a, b, c, d] },
      ],
      [a, b, c, d, e],
    ],
    [
      "no longer drawn while waiting for its turn: never asked",
      [
        { show: a }, { show: b }, { show: c }, { show: d }, { show: e },
        { asked: [a, b, c, d] },
        { hide: e }, { answer: a }, { asked: [] },
      ],
      [a, b, c, d],
    ],
    [
      "a call the runtime refuses: said in the console, and the next one goes at once",
      [
        { refuse: a },
        { show: a }, { show: b }, { show: c }, { show: d }, { show: e },
        { asked: [a, b, c, d, e] }, { givenUp: [a] },
      ],
      [a, b, c, d, e],
    ],
    [
      "an answer still awaited for a camera no longer drawn is heard, then let go",
      [{ show: a }, { hide: a }, { asked: [a] }, { answer: a }, { wait: 30_000 }, { asked: [] }],
      [],
    ],
  ])("%s", async (_, steps, listenedAtEnd) => {
    const fake = installFakeBridge();
    const queryClient = makeQueryClient();
    // The cameras drawn, each with a key of its own, as the virtual lists draw them.
    let drawn: { key: number; ip: string }[] = [];
    let keys = 0;
    const page = () => (
      <QueryClientProvider client={queryClient}>
        <CameraAvatarProvider interfaces={[]}>
          {drawn.map(({ key, ip }) => (
            <Drawn key={key} ip={ip} />
          ))}
        </CameraAvatarProvider>
      </QueryClientProvider>
    );
    const view = render(page());
    const draw = (next: typeof drawn) => {
      drawn = next;
      view.rerender(page());
    };
    let seen = 0;
    let logged = 0;
    for (const step of steps) {
      if ("show" in step) draw([...drawn, { key: keys++, ip: step.show }]);
      else if ("hide" in step) {
        const last = drawn.map((d) => d.ip).lastIndexOf(step.hide);
        draw(drawn.filter((_, i) => i !== last));
      } else if ("answer" in step) {
        act(() => fake.emit(AVATAR_EVENT + step.answer, JSON.stringify({ ip: step.answer, avatar: PNG, error: "" })));
        expect(queryClient.getQueryData(pictureKey(step.answer))).toBe("data:image/png;base64," + PNG);
      } else if ("wait" in step) await act(() => vi.advanceTimersByTimeAsync(step.wait));
      else if ("refuse" in step) {
        const refused = step.refuse;
        fake.handlers.DownloadAvatar = (ip) => {
          if (ip === refused) throw new Error("refused by the program");
        };
      } else if ("givenUp" in step) {
        const lines = consoleError.mock.calls.slice(logged).map(([text]) => text);
        expect(lines).toEqual(step.givenUp.map((ip) => `Asking for the picture of ${ip} failed:`));
        logged = consoleError.mock.calls.length;
      } else {
        const calls = fake.callsOf("DownloadAvatar");
        expect(calls.slice(seen).flat()).toEqual(step.asked);
        seen = calls.length;
      }
      // An answer hands its turn on a moment later (a promise's turn, no time).
      await act(() => vi.advanceTimersByTimeAsync(0));
    }
    expect([a, b, c, d, e, f].filter((ip) => fake.listenerCount(AVATAR_EVENT + ip) > 0)).toEqual(listenedAtEnd);
    expect(consoleError.mock.calls.slice(logged)).toEqual([]);
    view.unmount();
    expect([a, b, c, d, e, f].filter((ip) => fake.listenerCount(AVATAR_EVENT + ip) > 0)).toEqual([]);
  });
});

describe("a camera drawn in the same render as the picture store", () => {
  it("is asked for and stays listened to after its answer", async () => {
    const fake = installFakeBridge();
    const queryClient = makeQueryClient();
    const view = render(
      <QueryClientProvider client={queryClient}>
        <CameraAvatarProvider interfaces={[]}>
          <Drawn ip="10.0.0.11" />
        </CameraAvatarProvider>
      </QueryClientProvider>,
    );
    expect(fake.callsOf("DownloadAvatar")).toEqual([["10.0.0.11"]]);
    act(() => fake.emit(AVATAR_EVENT + "10.0.0.11", JSON.stringify({ ip: "10.0.0.11", avatar: PNG, error: "" })));
    await waitFor(() => expect(view.container.querySelector("img")).toHaveAttribute("src", "data:image/png;base64," + PNG));
    expect(fake.listenerCount(AVATAR_EVENT + "10.0.0.11")).toBe(1);
    view.unmount();
  });
});

describe("useCameraAvatar", () => {
  it("outside the picture store says so", () => {
    installFakeBridge();
    // React reports the throw in the console as well.
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Drawn ip="10.0.0.11" />)).toThrow("useCameraAvatar must be used within CameraAvatarContext.");
    consoleError.mockRestore();
  });
});

// A camera drawn with its picture.
function Drawn({ ip }: { ip: string }) {
  const { avatarImgSrc } = useCameraAvatar({ ip });
  return <img data-ip={ip} src={avatarImgSrc} alt="" />;
}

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
