// The page's boxed message, coloured by severity with a fitting icon.
import type { ReactNode } from "react";
import { Alert, AlertTitle } from "@mui/material";
import BoltIcon from "@mui/icons-material/Bolt";
import BugReportIcon from "@mui/icons-material/BugReport";
import CheckCircleOutlineIcon from "@mui/icons-material/CheckCircleOutline";
import InfoIcon from "@mui/icons-material/Info";
import WarningAmberIcon from "@mui/icons-material/WarningAmber";
import type { SxProps, Theme } from "@mui/material/styles";

export type Severity = "error" | "warning" | "success" | "info" | "debug";

// In a box the icon takes the box's colour; on its own (a camera's status)
// it takes the severity's.
export function SeverityIcon({
  severity,
  fontSize = "inherit",
  coloured = false,
}: {
  severity: Severity | string;
  fontSize?: "inherit" | "small" | "medium";
  coloured?: boolean;
}) {
  const color = (name: string) => (coloured ? name : "inherit");
  switch (severity) {
    case "success":
      return <CheckCircleOutlineIcon fontSize={fontSize} data-severity="success" sx={{ color: color("success.main") }} />;
    case "warning":
      return <WarningAmberIcon fontSize={fontSize} data-severity="warning" sx={{ color: color("warning.dark") }} />;
    case "info":
      return <InfoIcon fontSize={fontSize} data-severity="info" sx={{ color: color("info.dark") }} />;
    case "debug":
      return <BugReportIcon fontSize={fontSize} data-severity="debug" sx={{ color: color("info.main") }} />;
    default:
      return <BoltIcon fontSize={fontSize} data-severity="error" sx={{ color: color("error.dark") }} />;
  }
}

const alertColour = (severity: Severity | string) =>
  severity === "success" || severity === "warning" || severity === "info" ? severity : severity === "debug" ? "info" : "error";

export function HintBox({
  severity,
  title,
  children,
  onClose,
  closeLabel,
  label,
  sx,
}: {
  severity: Severity | string;
  title?: ReactNode;
  children?: ReactNode;
  onClose?: () => void;
  closeLabel?: string;
  label?: string;
  sx?: SxProps<Theme>;
}) {
  return (
    <Alert
      severity={alertColour(severity)}
      icon={<SeverityIcon severity={severity} />}
      onClose={onClose}
      slotProps={{ closeButton: { title: closeLabel, "aria-label": closeLabel } }}
      aria-label={label}
      data-severity={severity}
      sx={{ borderRadius: "0.3rem", ...sx }}
    >
      {title ? <AlertTitle sx={{ fontWeight: "bold" }}>{title}</AlertTitle> : null}
      {children}
    </Alert>
  );
}
