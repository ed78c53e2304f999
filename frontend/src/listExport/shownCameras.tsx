// The overview's cameras as it shows them at this moment (filter, search and
// order applied), for the list export, which the settings dialog offers too.
// The overview registers how to work the list out; it is worked out only
// when a list is exported.
import { createContext, useContext, useEffect, useRef, type MutableRefObject, type ReactNode } from "react";
import type { Camera } from "../camera/camera";

type Shown = MutableRefObject<(() => Camera[]) | null>;

const ShownCamerasContext = createContext<Shown | null>(null);

export function ShownCamerasProvider({ children }: { children: ReactNode }) {
  const shown = useRef<(() => Camera[]) | null>(null);
  return <ShownCamerasContext.Provider value={shown}>{children}</ShownCamerasContext.Provider>;
}

function useShown(): Shown {
  const shown = useContext(ShownCamerasContext);
  if (!shown) throw new Error("useShown must be used within ShownCamerasProvider.");
  return shown;
}

export function useRegisterShownCameras(list: () => Camera[]): void {
  const shown = useShown();
  useEffect(() => {
    shown.current = list;
    return () => {
      if (shown.current === list) shown.current = null;
    };
  }, [shown, list]);
}

// The cameras as shown, or undefined where no overview is on the screen.
export function useShownCameras(): () => Camera[] | undefined {
  const shown = useShown();
  return () => shown.current?.() ?? undefined;
}
