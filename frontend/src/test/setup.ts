import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";
import { stopPositionWatchForTests } from "../bridge/windowReport";
import { setUpTranslations } from "../i18n/i18n";
import { resetRecordNumbers } from "./fakeBridge";
import dayjs from "dayjs";
import timezone from "dayjs/plugin/timezone";
import utc from "dayjs/plugin/utc";

dayjs.extend(utc);
dayjs.extend(timezone);
setUpTranslations();

// jsdom lays nothing out: give elements a screen's size so the virtual
// lists render what a window would show.
Object.defineProperties(HTMLElement.prototype, {
  offsetWidth: { configurable: true, get: () => 1600 },
  offsetHeight: { configurable: true, get: () => 900 },
  clientWidth: { configurable: true, get: () => 1600 },
  clientHeight: { configurable: true, get: () => 900 },
});
HTMLElement.prototype.getBoundingClientRect = function () {
  return { x: 0, y: 0, top: 0, left: 0, right: 1600, bottom: 900, width: 1600, height: 900, toJSON: () => ({}) } as DOMRect;
};
Object.assign(window, { innerWidth: 1600, innerHeight: 1080 });
class FakeResizeObserver {
  constructor(private readonly callback: ResizeObserverCallback) {}
  observe(target: Element) {
    const rect = target.getBoundingClientRect();
    this.callback(
      [{ target, contentRect: rect, borderBoxSize: [{ inlineSize: rect.width, blockSize: rect.height }], contentBoxSize: [{ inlineSize: rect.width, blockSize: rect.height }] } as unknown as ResizeObserverEntry],
      this as unknown as ResizeObserver,
    );
  }
  unobserve() {}
  disconnect() {}
}
globalThis.ResizeObserver = FakeResizeObserver as unknown as typeof ResizeObserver;

beforeEach(() => resetRecordNumbers());

afterEach(() => {
  cleanup();
  localStorage.clear();
  // The page's position watch is one timer for its whole life; a test file's
  // window ends with the file, so the timer must end with each test.
  stopPositionWatchForTests();
});
