import { Box } from "@mui/material";
import { LanguageMenu } from "./LanguageMenu";

// Empty space, then the menus at the right. The user menu (settings, about)
// takes its place after the language menu.
export function Header() {
  return (
    <Box
      component="header"
      sx={{ height: 40, bgcolor: "#ffffff", display: "flex", alignItems: "center", px: 1, borderBottom: "none" }}
    >
      <Box sx={{ flex: 1 }} />
      <LanguageMenu />
    </Box>
  );
}
