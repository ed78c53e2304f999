import { Box, Button, Checkbox, FormControlLabel, FormGroup, Menu, useMediaQuery } from "@mui/material";
import { useTheme } from "@mui/material/styles";
import GridViewIcon from "@mui/icons-material/GridView";
import ViewListIcon from "@mui/icons-material/ViewList";
import { useTranslation } from "react-i18next";
import { useAnchorMenu } from "../components/useAnchorMenu";
import type { ViewMode } from "./filterState";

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
      <Menu
        {...menu.menuProps}
        slotProps={{ paper: { sx: { p: "20px" } }, list: { "aria-label": t("view"), disablePadding: true } }}
      >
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
          <FormControlLabel
            control={
              <Checkbox size="small" color="brelm" checked={view === "card"} onChange={(e) => onView(e.target.checked ? "card" : "table")} />
            }
            label={
              <Box component="span" sx={{ display: "inline-flex", alignItems: "center", gap: 0.5 }}>
                <GridViewIcon fontSize="small" />
                {t("view_card")}
              </Box>
            }
          />
          <FormControlLabel
            control={
              <Checkbox size="small" color="brelm" checked={view === "table"} onChange={(e) => onView(e.target.checked ? "table" : "card")} />
            }
            label={
              <Box component="span" sx={{ display: "inline-flex", alignItems: "center", gap: 0.5 }}>
                <ViewListIcon fontSize="small" />
                {t("view_table")}
              </Box>
            }
          />
        </FormGroup>
      </Menu>
    </>
  );
}
