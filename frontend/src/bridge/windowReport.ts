// Tells the backend the window's size (it keeps it for the next start) on
// every resize, and whenever the window has moved (checked every 200 ms).
import type { BackendBridge } from "./bridge";
import type { WindowReport } from "./types";

export const POSITION_CHECK_MS = 200;

// The difference between the web view and the window around it. Where the
// program draws its own frame it grows the view's size into the window's;
// the desktop window here is sized by its content, so nothing is added (or
// the window would grow at every start).
export function frameOffsets(bridge: BackendBridge) {
  return bridge.inDesktopWindow() ? { width: 0, height: 0, x: 0, y: 0 } : { width: 14, height: 37, x: 9, y: -1 };
}

export function windowReport(bridge: BackendBridge): WindowReport {
  const f = frameOffsets(bridge);
  return {
    width: window.innerWidth + f.width,
    height: window.innerHeight + f.height,
    x: window.screenX + f.x,
    y: window.screenY + f.y,
  };
}

export function installResizeReport(bridge: BackendBridge): () => void {
  const report = () => bridge.EventsEmit("windowChanged", windowReport(bridge));
  window.addEventListener("resize", report);
  return () => window.removeEventListener("resize", report);
}

let positionTimer: ReturnType<typeof setInterval> | undefined;

// One timer for the page's life, however often this is called.
export function startPositionWatch(bridge: BackendBridge): void {
  if (positionTimer !== undefined) return;
  let lastX = window.screenX;
  let lastY = window.screenY;
  positionTimer = setInterval(() => {
    if (window.screenX === lastX && window.screenY === lastY) return;
    lastX = window.screenX;
    lastY = window.screenY;
    bridge.EventsEmit("windowChanged", windowReport(bridge));
  }, POSITION_CHECK_MS);
}

export function stopPositionWatchForTests(): void {
  if (positionTimer !== undefined) clearInterval(positionTimer);
  positionTimer = undefined;
}
