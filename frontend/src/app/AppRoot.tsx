// The stores from the outside in, the one route and the layout.
import { useMemo, useState, type ReactNode } from "react";
import { CssBaseline, GlobalStyles } from "@mui/material";
import { ThemeProvider } from "@mui/material/styles";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { createBrowserRouter, createMemoryRouter, Outlet, RouterProvider } from "react-router-dom";
import { MainPage } from "../overview/MainPage";
import { CameraAvatarProvider } from "../camera/CameraAvatarProvider";
import { CameraDataProvider } from "../camera/CameraDataProvider";
import { FirewallStateProvider } from "../firewall/FirewallStateProvider";
import { SettingsProvider, useSettingsProvider } from "../settings/SettingsProvider";
import { ShownCamerasProvider } from "../listExport/shownCameras";
import { theme } from "../theme";
import { Layout } from "./Layout";

// The stores around the page (or, in a test, around one part of it).
export function Stores({ children }: { children: ReactNode }) {
  return (
    <SettingsProvider>
      <CameraDataProvider>
        <Pictures>
          <FirewallStateProvider>
            <ShownCamerasProvider>
              {children}
            </ShownCamerasProvider>
          </FirewallStateProvider>
        </Pictures>
      </CameraDataProvider>
    </SettingsProvider>
  );
}

// The pictures' verdicts depend on the settings' interfaces.
function Pictures({ children }: { children: ReactNode }) {
  const { settings } = useSettingsProvider();
  const interfaces = useMemo(() => Object.values(settings.Interfaces ?? {}), [settings.Interfaces]);
  return <CameraAvatarProvider interfaces={interfaces}>{children}</CameraAvatarProvider>;
}

export const routes = [
  {
    path: "/",
    element: (
      <Stores>
        <Outlet />
      </Stores>
    ),
    children: [{ path: "/", element: <Layout />, children: [{ index: true, element: <MainPage /> }] }],
  },
];

export function makeQueryClient() {
  return new QueryClient();
}

const rootStyles = (
  <GlobalStyles
    styles={{
      "html, body": { width: "100vw", height: "100vh", margin: 0, overflow: "hidden" },
      "#root": { width: "100vw", height: "100vh" },
    }}
  />
);

export function AppRoot({ queryClient, memory = false }: { queryClient: QueryClient; memory?: boolean }) {
  // The page's address is wherever the program serves it; the router's one
  // route is "/" either way.
  const [router] = useState(() =>
    (memory ? createMemoryRouter : createBrowserRouter)(routes, {
      future: { v7_relativeSplatPath: true },
    }),
  );
  return (
    <QueryClientProvider client={queryClient}>
      <ThemeProvider theme={theme}>
        <CssBaseline />
        {rootStyles}
        <RouterProvider router={router} future={{ v7_startTransition: true }} />
      </ThemeProvider>
    </QueryClientProvider>
  );
}
