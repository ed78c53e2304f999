import { Box, Typography } from "@mui/material";
import { Outlet } from "react-router-dom";
import { SnackBar } from "../notices/SnackBar";
import { SnackBarProvider } from "../notices/SnackBarProvider";
import { Header } from "./Header";
import { LanguageSync } from "./LanguageSync";
import { visuallyHidden } from "../theme";

export function Layout() {
  return (
    <SnackBarProvider>
      <LanguageSync />
      <Box id="id-layout" sx={{ bgcolor: "#f8f8f8", overflow: "hidden", height: "100vh" }}>
        <Header />
        <Box component="main" id="main-area">
          {/* The page's name, for those who find their way by headings. */}
          <Typography component="h1" sx={visuallyHidden}>
            Velvo Vuzo Device Manager
          </Typography>
          <SnackBar />
          <Outlet />
        </Box>
      </Box>
    </SnackBarProvider>
  );
}
