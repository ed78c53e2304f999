import { Box } from "@mui/material";
import { LanguageMenu } from "../components/LanguageMenu";
import { UserMenu } from "./UserMenu";

// Empty space, then the menus at the right.
export function Header() {
  return (
    <Box
      component="header"
      sx={{ height: 40, bgcolor: "#ffffff", display: "flex", alignItems: "center", px: 1, borderBottom: "none" }}
    >
      <Box sx={{ flex: 1 }} />
      <LanguageMenu />
      <UserMenu />
    </Box>
  );
}
