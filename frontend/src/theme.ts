import { createTheme } from "@mui/material/styles";

declare module "@mui/material/styles" {
  interface Palette {
    brelm: Palette["primary"];
    gray: Palette["primary"];
    red: Palette["primary"];
    white: Palette["primary"];
  }
  interface PaletteOptions {
    brelm?: PaletteOptions["primary"];
    gray?: PaletteOptions["primary"];
    red?: PaletteOptions["primary"];
    white?: PaletteOptions["primary"];
  }
}
declare module "@mui/material/Button" {
  interface ButtonPropsColorOverrides {
    brelm: true;
    gray: true;
    red: true;
    white: true;
  }
}
declare module "@mui/material/Checkbox" {
  interface CheckboxPropsColorOverrides {
    brelm: true;
  }
}
declare module "@mui/material/Switch" {
  interface SwitchPropsColorOverrides {
    brelm: true;
  }
}
declare module "@mui/material/LinearProgress" {
  interface LinearProgressPropsColorOverrides {
    brelm: true;
  }
}
declare module "@mui/material/IconButton" {
  interface IconButtonPropsColorOverrides {
    brelm: true;
    red: true;
  }
}

// The maker's teal and red, dark enough for white text on them (at least
// 4.5:1, also for the teal as text on the page's background).
export const ACCENT = "#007b86";
export const RED = "#d1355a";
// The keyboard's place: a 2 px ring outside every control that has it. On
// the dark details panel the ring turns white.
export const FOCUS_RING = "#1f5f99";
export const focusRing = { outline: `2px solid ${FOCUS_RING}`, outlineOffset: 2 } as const;

// Read out, not shown.
export const visuallyHidden = {
  position: "absolute",
  width: 1,
  height: 1,
  padding: 0,
  margin: -1,
  overflow: "hidden",
  clip: "rect(0 0 0 0)",
  whiteSpace: "nowrap",
  border: 0,
} as const;

// A scroll bar that is always drawn, also where the system's would show only
// while scrolling (WebKitGTK's overlay bars): a cut-off list must look it.
// (Chromium draws these only while no standard scrollbar-* property is set.)
export const visibleScrollbar = {
  "&::-webkit-scrollbar": { width: 10, height: 10 },
  "&::-webkit-scrollbar-thumb": { backgroundColor: "#9e9e9e", borderRadius: 5 },
  "&::-webkit-scrollbar-track": { backgroundColor: "#eeeeee" },
} as const;

const base = createTheme();
// The page's own colours get every shade a component asks for (a switch
// wants a light one, for instance); without them a component drops the
// colour and falls back to its grey.
const own = (name: string, main: string, contrastText: string) =>
  base.palette.augmentColor({ color: { main, contrastText }, name });

export const theme = createTheme({
  typography: {
    fontFamily: ['"Roboto"', '"Arial"', '"Helvetica"', "sans-serif"].join(","),
    fontSize: 14, // 0.875 rem
    h2: { fontSize: "1.5rem" },
    h6: { fontSize: "1.1rem" },
  },
  palette: {
    primary: { main: ACCENT, contrastText: "#ffffff" },
    brelm: own("brelm", ACCENT, "#ffffff"),
    gray: own("gray", "#e9e9ed", "#000000"),
    red: own("red", RED, "#ffffff"),
    white: own("white", "#ffffff", "#000000"),
    error: { main: "#d43c39", light: "#eb4e4b", dark: "#a5112d" },
    warning: { main: "#deb10f", light: "#e3c80b", dark: "#665700" },
    info: { main: "#007e88", light: "#3ab4bd", dark: "#003135" },
    success: { main: "#006c1b", light: "#80dc4d", dark: "#24cb4b" },
    background: { default: "#f8f8f8" },
    text: { primary: "#000000" },
  },
  components: {
    MuiButtonBase: {
      defaultProps: { disableRipple: true },
      // Buttons, icon buttons, menu entries, check boxes and switches alike.
      styleOverrides: { root: { "&.Mui-focusVisible": focusRing } },
    },
    MuiButton: {
      styleOverrides: {
        root: { textTransform: "none", borderRadius: 0, lineHeight: "38px", paddingLeft: 15, paddingRight: 15, paddingTop: 0, paddingBottom: 0 },
        outlined: { backgroundColor: "transparent", color: "#333333", border: "1px solid #e5e5e5" },
      },
    },
    MuiAlert: { styleOverrides: { root: { borderRadius: "0.3rem" } } },
    MuiMenu: { styleOverrides: { root: { zIndex: 2000 } } },
    MuiPopover: { styleOverrides: { root: { zIndex: 2000 } } },
  },
});
