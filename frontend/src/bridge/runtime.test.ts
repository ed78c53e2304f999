// The program's runtime script (src/shell/runtime.js) over the WebView2
// window's transport, which no test of the program itself can reach: calls
// and events go out as JSON text, answers and events come back as web
// messages (the window's side: src/shell/webview2/webMessages.h).
import { afterEach, describe, expect, it, vi } from "vitest";
import runtimeSource from "../../../src/shell/runtime.js?raw";

type Listener = (event: { data: unknown }) => void;
type Host = Window & { chrome?: unknown };

function installRuntimeOverWebView() {
  const listeners: Listener[] = [];
  const sent: unknown[] = [];
  (window as Host).chrome = {
    webview: {
      postMessage: vi.fn((text: string) => sent.push(JSON.parse(text))),
      addEventListener: (type: string, listener: Listener) => {
        if (type === "message") listeners.push(listener);
      },
    },
  };
  new Function(runtimeSource)();
  const deliver = (data: unknown) => listeners.forEach((listener) => listener({ data }));
  return { sent, deliver };
}

afterEach(() => {
  delete (window as Host).chrome;
  delete window.velvo;
});

describe("the runtime in the WebView2 window", () => {
  it("sends calls with their ids and settles each with its own answer", async () => {
    const { sent, deliver } = installRuntimeOverWebView();
    const first = window.velvo!.App.GetSettings!();
    const second = window.velvo!.App.SetLanguage!("de");
    expect(sent).toEqual([
      { type: "call", id: 1, method: "GetSettings", args: [] },
      { type: "call", id: 2, method: "SetLanguage", args: ["de"] },
    ]);
    deliver({ type: "answer", id: 2, error: "wrong password", result: null });
    deliver({ type: "answer", id: 1, error: null, result: { View: "table" } });
    deliver({ type: "answer", id: 1, error: null, result: "a second answer is ignored" });
    await expect(first).resolves.toEqual({ View: "table" });
    await expect(second).rejects.toBe("wrong password");
  });

  it("hands the window's events to their listeners and sends the page's own", () => {
    const { sent, deliver } = installRuntimeOverWebView();
    const seen: unknown[] = [];
    const off = window.velvo!.runtime.EventsOn("cameras", (argument: unknown) => seen.push(argument));
    deliver({ type: "event", name: "cameras", argument: [{ ip: "10.0.0.2" }] });
    deliver({ type: "event", name: "other", argument: 1 });
    off();
    deliver({ type: "event", name: "cameras", argument: [] });
    expect(seen).toEqual([[{ ip: "10.0.0.2" }]]);
    window.velvo!.runtime.EventsEmit("windowChanged", { w: 800, h: 600 });
    expect(sent).toEqual([{ type: "emit", name: "windowChanged", argument: { w: 800, h: 600 } }]);
  });
});
