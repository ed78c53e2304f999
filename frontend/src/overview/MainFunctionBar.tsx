import { Box, Button, IconButton, Tooltip, Typography, useMediaQuery } from "@mui/material";
import { useTheme } from "@mui/material/styles";
import CheckIcon from "@mui/icons-material/Check";
import CloseIcon from "@mui/icons-material/Close";
import DeleteOutlineIcon from "@mui/icons-material/DeleteOutline";
import LanIcon from "@mui/icons-material/LanOutlined";
import FileDownloadOutlinedIcon from "@mui/icons-material/FileDownloadOutlined";
import UpdateIcon from "@mui/icons-material/Update";
import dayjs from "dayjs";
import { useTranslation } from "react-i18next";
import type { InterfaceConfig } from "../bridge/types";
import type { Camera } from "../camera/camera";
import { AddCameraButton } from "../addCamera/AddCameraAssistant";
import { FilterMenu } from "./FilterMenu";
import type { FilterSelectState, ViewMode } from "./filterState";
import { ViewMenu } from "./ViewMenu";

export function MainFunctionBar({
  state,
  setState,
  cameras,
  displayed,
  interfaces,
  view,
  onView,
  updateTime,
  onRemoveSelected,
  onAssignAddresses,
  onAddCamera,
  onExportList,
}: {
  state: FilterSelectState;
  setState: (update: (s: FilterSelectState) => FilterSelectState) => void;
  cameras: Camera[];
  displayed: Camera[];
  interfaces: Record<string, InterfaceConfig> | null | undefined;
  view: string;
  onView: (view: ViewMode) => void;
  updateTime: number | undefined;
  // Each only while the selection holds a camera it applies to.
  onRemoveSelected?: () => void;
  onAssignAddresses?: () => void;
  onAddCamera: () => void;
  onExportList: () => void;
}) {
  const { t } = useTranslation();
  const large = useMediaQuery(useTheme().breakpoints.up("lg"));
  return (
    <Box
      data-testid="function-bar"
      sx={{ position: "sticky", top: 0, zIndex: 2, bgcolor: "#f8f8f8", p: "20px", display: "flex", alignItems: "center", gap: 1 }}
    >
      <FilterMenu state={state} setState={setState} cameras={cameras} interfaces={interfaces} />
      <ViewMenu
        view={view === "card" || view === "table" ? view : undefined}
        onView={onView}
        group={state.interfaces.group}
        onGroup={(group) => setState((s) => ({ ...s, interfaces: { ...s.interfaces, group } }))}
      />
      {state.select.length > 0 ? (
        <>
          <Button
            variant="outlined"
            startIcon={large ? <CheckIcon /> : undefined}
            sx={{ minWidth: 0 }}
            aria-label={t("select_all")}
            onClick={() => setState((s) => ({ ...s, select: displayed.filter((c) => c.isSelectable()).map((c) => c.id) }))}
          >
            {large ? t("select_all") : <CheckIcon />}
          </Button>
          <Typography sx={{ fontWeight: "bold", px: 1 }} data-testid="selected-count">
            {t("selected_count", { count: state.select.length })}
          </Typography>
          <Button
            variant="outlined"
            startIcon={large ? <CloseIcon /> : undefined}
            sx={{ minWidth: 0 }}
            aria-label={t("deselect_all")}
            onClick={() => setState((s) => ({ ...s, select: [] }))}
          >
            {large ? t("deselect_all") : <CloseIcon />}
          </Button>
          {onRemoveSelected ? (
            <Tooltip title={t("remove_multiple_cameras")}>
              <IconButton
                aria-label={t("remove_multiple_cameras")}
                onClick={onRemoveSelected}
                sx={{ bgcolor: "red.main", color: "#fff", borderRadius: 0, "&:hover": { bgcolor: "red.dark" } }}
                size="small"
              >
                <DeleteOutlineIcon fontSize="small" />
              </IconButton>
            </Tooltip>
          ) : null}
          {onAssignAddresses ? (
            <Tooltip describeChild title={t("batch_address_tooltip")}>
              <Button
                variant="outlined"
                color="brelm"
                aria-label={t("batch_address_button")}
                startIcon={large ? <LanIcon /> : undefined}
                onClick={onAssignAddresses}
                sx={{ minHeight: 40, minWidth: 0, whiteSpace: "nowrap" }}
              >
                {large ? t("batch_address_button") : <LanIcon />}
              </Button>
            </Tooltip>
          ) : null}
        </>
      ) : null}
      <Box sx={{ flex: 1 }} />
      <LastUpdate updateTime={updateTime} large={large} />
      <Tooltip describeChild title={t("list_export_tooltip")}>
        <Button
          variant="outlined"
          color="brelm"
          aria-label={t("list_export_title")}
          startIcon={large ? <FileDownloadOutlinedIcon /> : undefined}
          onClick={onExportList}
          sx={{ minHeight: 40, minWidth: 0, whiteSpace: "nowrap" }}
        >
          {large ? t("list_export_title") : <FileDownloadOutlinedIcon />}
        </Button>
      </Tooltip>
      <AddCameraButton onClick={onAddCamera} />
    </Box>
  );
}

export function LastUpdate({ updateTime, large }: { updateTime: number | undefined; large: boolean }) {
  const { t } = useTranslation();
  return (
    <Box sx={{ display: "inline-flex", alignItems: "center", gap: 0.5, color: "#333" }} data-testid="last-update">
      <UpdateIcon fontSize="small" />
      {large ? <span>{t("last_updated")}: </span> : null}
      {updateTime !== undefined ? <span>{dayjs(updateTime).tz(dayjs.tz.guess()).format("HH:mm:ss")}</span> : null}
    </Box>
  );
}
