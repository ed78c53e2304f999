import { Box, Button, Checkbox, FormControlLabel, FormGroup, Popover, useMediaQuery } from "@mui/material";
import { useTheme } from "@mui/material/styles";
import GridViewIcon from "@mui/icons-material/GridView";
import ViewListIcon from "@mui/icons-material/ViewList";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useAnchorMenu } from "../components/useAnchorMenu";
import type { ViewMode } from "./filterState";

// One of the two views as a checkbox; unticking it switches to the other.
function ViewChoice({
  mode,
  other,
  view,
  onView,
  icon,
}: {
  mode: ViewMode;
  other: ViewMode;
  view: ViewMode | undefined;
  onView: (view: ViewMode) => void;
  icon: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <FormControlLabel
      control={
        <Checkbox size="small" color="brelm" checked={view === mode} onChange={(e) => onView(e.target.checked ? mode : other)} />
      }
      label={
        <Box component="span" sx={{ display: "inline-flex", alignItems: "center", gap: 0.5 }}>
          {icon}
          {t(mode === "card" ? "view_card" : "view_table")}
        </Box>
      }
    />
  );
}

export function ViewMenu({
  view,
  onView,
  group,
  onGroup,
}: {
  view: ViewMode | undefined;
  onView: (view: ViewMode) => void;
  group: boolean;
  onGroup: (group: boolean) => void;
}) {
  const { t } = useTranslation();
  const large = useMediaQuery(useTheme().breakpoints.up("lg"));
  const menu = useAnchorMenu();
  const table = view === "table";
  const icon = table ? <GridViewIcon /> : <ViewListIcon />;
  return (
    <>
      <Button
        variant="outlined"
        startIcon={large ? icon : undefined}
        sx={{ minWidth: 0 }}
        onClick={menu.openFrom}
        aria-label={t("view")}
      >
        {large ? t("view") : icon}
      </Button>
      {/* Check boxes, not a menu of commands. */}
      <Popover {...menu.menuProps} slotProps={{ paper: { role: "dialog", "aria-label": t("view"), sx: { p: "20px" } } as object }}>
        <FormGroup>
          <FormControlLabel
            control={
              <Checkbox
                size="small"
                color="brelm"
                disabled={table}
                checked={!table && group}
                onChange={(e) => onGroup(e.target.checked)}
              />
            }
            label={t("interfaces_group_cameras")}
          />
          <ViewChoice mode="card" other="table" view={view} onView={onView} icon={<GridViewIcon fontSize="small" />} />
          <ViewChoice mode="table" other="card" view={view} onView={onView} icon={<ViewListIcon fontSize="small" />} />
        </FormGroup>
      </Popover>
    </>
  );
}
