import { Box } from "@mui/material";
import { Outlet } from "react-router-dom";
import { SnackBar } from "../notices/SnackBar";
import { SnackBarProvider } from "../notices/SnackBarProvider";
import { Header } from "./Header";
import { LanguageSync } from "./LanguageSync";

export function Layout() {
  return (
    <SnackBarProvider>
      <LanguageSync />
      <Box id="id-layout" sx={{ bgcolor: "#f8f8f8", overflow: "hidden", height: "100vh" }}>
        <Header />
        <Box id="main-area">
          <SnackBar />
          <Outlet />
        </Box>
      </Box>
    </SnackBarProvider>
  );
}
