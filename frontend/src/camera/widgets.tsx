// Small pieces shared by cards and table rows.
import { useCallback } from "react";
import { Box, IconButton, Tooltip, Typography } from "@mui/material";
import StarIcon from "@mui/icons-material/Star";
import StarBorderIcon from "@mui/icons-material/StarBorder";
import DeleteOutlineIcon from "@mui/icons-material/DeleteOutline";
import VideocamOutlinedIcon from "@mui/icons-material/VideocamOutlined";
import LanIcon from "@mui/icons-material/Lan";
import { useTranslation } from "react-i18next";
import { logFailure, useBackend } from "../bridge/bridge";
import type { Camera } from "./camera";
import { SeverityIcon } from "../components/HintBox";
import { useCameraAvatar } from "./CameraAvatarProvider";
import { useFavoriteToggle } from "./CameraDataProvider";
import openInBrowser from "./openInBrowser.svg";
import type { TranslationKey } from "../i18n/i18n";

export function FavoriteButton({ camera }: { camera: Camera }) {
  const { t } = useTranslation();
  const toggle = useFavoriteToggle();
  return (
    <Tooltip title={t("favorite_button_tooltip")}>
      <IconButton
        size="small"
        aria-label={t("favorite_button_tooltip")}
        aria-pressed={camera.favorite}
        onClick={(e) => {
          e.stopPropagation();
          toggle(camera);
        }}
        sx={{ color: camera.favorite ? "#deb10f" : "#555" }}
      >
        {camera.favorite ? <StarIcon fontSize="small" /> : <StarBorderIcon fontSize="small" />}
      </IconButton>
    </Tooltip>
  );
}

export function OpenWebPageButton({ camera }: { camera: Camera }) {
  const { t } = useTranslation();
  const backend = useBackend();
  if (!camera.isVistaroAvailable()) return null;
  return (
    <Tooltip title={t("open_camera")}>
      <IconButton
        size="small"
        aria-label={t("open_camera")}
        onClick={(e) => {
          e.stopPropagation();
          backend.openBrowser(camera.ip).catch(logFailure("Opening the camera's web page"));
        }}
      >
        {/* The button's label says it all. */}
        <Box component="img" src={openInBrowser} alt="" sx={{ width: 20, height: 20, opacity: 0.6 }} />
      </IconButton>
    </Tooltip>
  );
}

export function RemoveButton({ camera, onRemove }: { camera: Camera; onRemove: (camera: Camera) => void }) {
  const { t } = useTranslation();
  if (!camera.isDeletable()) return null;
  return (
    <Tooltip title={t("remove")}>
      <IconButton
        size="small"
        aria-label={t("remove")}
        onClick={(e) => {
          e.stopPropagation();
          onRemove(camera);
        }}
      >
        <DeleteOutlineIcon fontSize="small" />
      </IconButton>
    </Tooltip>
  );
}

// The check box's label that picks a camera for removal.
export function useSelectLabel(): (camera: Camera) => string {
  const { t } = useTranslation();
  // The same function until the language changes.
  return useCallback((camera: Camera) => t("select_camera", { camera: camera.ip || camera.serialNumber }), [t]);
}

// Icon and short label, the long text as tooltip; nothing while in RUNTIME.
// The icon alone (the table) is an image named by the short label.
export function StatusLabel({ camera, iconOnly = false }: { camera: Camera; iconOnly?: boolean }) {
  const { t } = useTranslation();
  if (camera.isInRuntime()) return null;
  const state = camera.connectionState;
  return (
    <Tooltip describeChild title={t(`camera_status_${state}` as TranslationKey)}>
      <Box
        data-testid="status-label"
        data-state={state}
        role={iconOnly ? "img" : undefined}
        aria-label={iconOnly ? t(`camera_status_${state}_short` as TranslationKey) : undefined}
        sx={{ display: "inline-flex", alignItems: "center", gap: 0.5, minWidth: 0, fontSize: "0.8rem" }}
      >
        <SeverityIcon severity={camera.getConnectionStateIcon()} fontSize="small" coloured />
        {iconOnly ? null : (
          <Typography component="span" noWrap sx={{ fontSize: "0.8rem" }}>
            {t(`camera_status_${state}_short` as TranslationKey)}
          </Typography>
        )}
      </Box>
    </Tooltip>
  );
}

// The mark of a camera that shares its address with another (`others`, as
// addressConflicts names them): a word on the card, an icon in the table's
// status column; a stop for the keyboard, so its tooltip is reached without
// a mouse too.
export function ConflictBadge({ others, iconOnly = false }: { others: string; iconOnly?: boolean }) {
  const { t } = useTranslation();
  const text = t("conflict_tooltip", { others });
  return (
    <Tooltip describeChild title={text}>
      <Box
        data-testid="conflict-badge"
        role="img"
        aria-label={`${t("conflict_badge")}: ${text}`}
        tabIndex={0}
        onClick={(e) => e.stopPropagation()}
        sx={{
          display: "inline-flex",
          alignItems: "center",
          gap: 0.5,
          px: iconOnly ? 0 : 0.75,
          py: 0.25,
          borderRadius: 1,
          bgcolor: iconOnly ? undefined : "#b00020",
          color: iconOnly ? "#b00020" : "#fff",
          fontSize: "0.75rem",
          fontWeight: 500,
          whiteSpace: "nowrap",
          "&:focus-visible": { outline: "2px solid #006b75", outlineOffset: 2 },
        }}
      >
        <LanIcon sx={{ fontSize: 16 }} />
        {iconOnly ? null : t("conflict_badge")}
      </Box>
    </Tooltip>
  );
}

// The camera's picture when one is known for its address, else its icon.
export function CameraAvatar({ camera, size }: { camera: Camera; size: "card" | "table" }) {
  const { avatarImgSrc } = useCameraAvatar(camera);
  if (avatarImgSrc !== undefined) {
    const side = size === "card" ? 120 : 30;
    return (
      <Box
        component="img"
        src={avatarImgSrc}
        alt=""
        data-testid="camera-picture"
        sx={{ width: side, height: side, objectFit: "contain", display: "block", mx: size === "card" ? "auto" : 0 }}
      />
    );
  }
  return size === "card" ? (
    <Box sx={{ width: 120, height: 120, display: "flex", alignItems: "center", justifyContent: "center", mx: "auto" }}>
      <VideocamOutlinedIcon sx={{ fontSize: 72, color: "#8a8a8a" }} />
    </Box>
  ) : (
    <VideocamOutlinedIcon sx={{ fontSize: 22, color: "#8a8a8a", display: "block" }} />
  );
}
