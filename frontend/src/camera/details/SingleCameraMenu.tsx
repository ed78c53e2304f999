// The dark panel at the right of the cards with the chosen camera's details.
import type { Ref } from "react";
import { Box, IconButton, Tooltip, Typography, useMediaQuery } from "@mui/material";
import EditIcon from "@mui/icons-material/Edit";
import { useTranslation } from "react-i18next";
import type { Camera } from "../camera";

export const PANEL_WIDTH = 250;
// Kept free at the right of the cards for it.
export const PANEL_SPACE = 320;
// In a window narrower than this the panel narrows, and folds away while it
// has no camera to show, so the cards keep the width.
export const NARROW_WINDOW = 1000;
export const NARROW_PANEL_WIDTH = 190;
export const NARROW_PANEL_SPACE = 230;

export type PanelLayout = { width: number; space: number } | null;

export function detailsPanelLayout(narrow: boolean, cameraChosen: boolean): PanelLayout {
  if (!narrow) return { width: PANEL_WIDTH, space: PANEL_SPACE };
  return cameraChosen ? { width: NARROW_PANEL_WIDTH, space: NARROW_PANEL_SPACE } : null;
}

export function useDetailsPanelLayout(cameraChosen: boolean): PanelLayout {
  return detailsPanelLayout(useMediaQuery(`(max-width: ${NARROW_WINDOW - 0.02}px)`), cameraChosen);
}

function Pair({ label, value, large, children }: { label: string; value: string; large: boolean; children?: React.ReactNode }) {
  return (
    <Box sx={{ mb: large ? 2 : 1 }}>
      <Typography sx={{ fontSize: large ? "1rem" : "0.8rem", color: "#bbbbbb" }}>{label}</Typography>
      <Box sx={{ display: "flex", alignItems: "center", gap: 1 }}>
        <Typography
          data-testid="details-value"
          sx={{ fontSize: large ? "1.25rem" : "0.9rem", fontWeight: large ? 500 : 400, overflowWrap: "anywhere" }}
        >
          {value === "" ? "---" : value}
        </Typography>
        {children}
      </Box>
    </Box>
  );
}

export function SingleCameraMenu({
  camera,
  conflict,
  firewallHint,
  onEditIp,
  panelRef,
  width = PANEL_WIDTH,
}: {
  camera: Camera | undefined;
  // The other cameras at its address, when it shares one.
  conflict?: string;
  firewallHint: boolean;
  width?: number;
  onEditIp: (camera: Camera) => void;
  // A card opened from the keyboard hands the focus here.
  panelRef?: Ref<HTMLDivElement>;
}) {
  const { t } = useTranslation();
  return (
    <Box
      ref={panelRef}
      tabIndex={-1}
      role="region"
      aria-label={t("details_panel_label")}
      data-testid="details-panel"
      // Clicks here are the panel's own: they neither close it nor reach the display.
      onClick={(e) => e.stopPropagation()}
      sx={{
        position: "fixed",
        right: 20,
        top: firewallHint ? 185 : 130,
        bottom: 40,
        width,
        p: "20px",
        boxSizing: "border-box",
        bgcolor: "#222",
        color: "#fff",
        overflowY: "auto",
        zIndex: 1,
        // The page's ring would vanish on the dark panel.
        "& .Mui-focusVisible": { outlineColor: "#ffffff" },
      }}
    >
      {camera === undefined ? (
        <Typography sx={{ whiteSpace: "pre-line" }}>{t("single_cam_menu_no_cam", { applyPostProcessor: false })}</Typography>
      ) : (
        <>
          <Pair label={t("camera_name")} value={camera.name} large />
          <Pair label={t("camera_location")} value={camera.location} large />
          <Pair label={t("camera_ip")} value={camera.ip} large>
            {camera.isIPEditable() ? (
              <Tooltip title={t("ip_change_button_tooltip")}>
                <IconButton
                  size="small"
                  aria-label={t("ip_change_button_tooltip")}
                  onClick={() => onEditIp(camera)}
                  sx={{ color: "#fff", border: "1px solid #fff", borderRadius: 1 }}
                >
                  <EditIcon fontSize="small" />
                </IconButton>
              </Tooltip>
            ) : null}
          </Pair>
          {conflict !== undefined ? (
            <Typography role="note" data-testid="conflict-hint" sx={{ fontSize: "0.9rem", color: "#ffb4b4", mb: 2 }}>
              {t(camera.isIPEditable() ? "conflict_details_hint" : "conflict_details_hint_no_change", { others: conflict })}
            </Typography>
          ) : null}
          <Box sx={{ height: 16 }} />
          <Pair label={t("camera_firmware")} value={camera.firmwareVersion} large={false} />
          <Pair label={t("camera_device_type")} value={camera.deviceType} large={false} />
          <Pair label={t("camera_device_model")} value={camera.model} large={false} />
          <Pair label={t("camera_serial_number")} value={camera.serialNumber} large={false} />
          <Pair label={t("interface")} value={camera.interfaceIP} large={false} />
        </>
      )}
    </Box>
  );
}
