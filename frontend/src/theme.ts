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
declare module "@mui/material/IconButton" {
  interface IconButtonPropsColorOverrides {
    brelm: true;
    red: true;
  }
}

export const ACCENT = "#008a96";

export const theme = createTheme({
  typography: {
    fontFamily: ['"Roboto"', '"Arial"', '"Helvetica"', "sans-serif"].join(","),
    fontSize: 14, // 0.875 rem
    h2: { fontSize: "1.5rem" },
    h6: { fontSize: "1.1rem" },
  },
  palette: {
    primary: { main: ACCENT, contrastText: "#ffffff" },
    brelm: { main: ACCENT, contrastText: "#ffffff" },
    gray: { main: "#e9e9ed", contrastText: "#000000" },
    red: { main: "#f0506e", contrastText: "#ffffff" },
    white: { main: "#ffffff", contrastText: "#000000" },
    error: { main: "#d43c39", light: "#eb4e4b", dark: "#a5112d" },
    warning: { main: "#deb10f", light: "#e3c80b", dark: "#665700" },
    info: { main: "#007e88", light: "#3ab4bd", dark: "#003135" },
    success: { main: "#006c1b", light: "#80dc4d", dark: "#24cb4b" },
    background: { default: "#f8f8f8" },
    text: { primary: "#000000" },
  },
  components: {
    MuiButtonBase: { defaultProps: { disableRipple: true } },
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
