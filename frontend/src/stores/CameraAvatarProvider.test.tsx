// Pictures and the display states that their failures and successes decide.
import { act, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { cameraRecord, installFakeBridge } from "../test/fakeBridge";
import { renderApp } from "../test/renderApp";
import { pictureDataAddress } from "./CameraAvatarProvider";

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

    // A list update keeps the page's verdict, and asks for every picture again.
    const asked = fake.callsOf("DownloadAvatar").length;
    act(() => fake.emit("SendCameraData", [cameraRecord({ IP: "10.0.0.20", Name: "inside" }), cameraRecord({ IP: "10.0.5.20", Name: "outside" })]));
    await waitFor(() => expect(card("10.0.0.20")).toHaveClass("camera-color-ERROR"));
    await waitFor(() => expect(fake.callsOf("DownloadAvatar").length).toBe(asked + 2));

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
