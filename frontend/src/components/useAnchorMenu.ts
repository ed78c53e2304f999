// A menu that opens below its button, aligned at the button's right edge, and
// closes by choosing or by a click outside.
import { useState, type MouseEvent } from "react";

export function useAnchorMenu() {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const close = () => setAnchor(null);
  return {
    isOpen: anchor !== null,
    openFrom: (event: MouseEvent<HTMLElement>) => setAnchor(event.currentTarget),
    close,
    // Spread onto the MUI Menu.
    menuProps: {
      anchorEl: anchor,
      open: anchor !== null,
      onClose: close,
      anchorOrigin: { vertical: "bottom", horizontal: "right" },
      transformOrigin: { vertical: "top", horizontal: "right" },
    } as const,
  };
}
