import "./fonts.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import dayjs from "dayjs";
import timezone from "dayjs/plugin/timezone";
import utc from "dayjs/plugin/utc";
import { createBackendBridge } from "../bridge/bridge";
import { setUpTranslations } from "../i18n/i18n";
import { AppRoot, makeQueryClient } from "./AppRoot";
import { installResizeReport } from "../bridge/windowReport";

dayjs.extend(utc);
dayjs.extend(timezone);
setUpTranslations();
installResizeReport(createBackendBridge());

const queryClient = makeQueryClient();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot queryClient={queryClient} />
  </StrictMode>,
);
