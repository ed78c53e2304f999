import { Box, Button, Checkbox, FormControlLabel, FormGroup, Popover, TextField, Typography, useMediaQuery } from "@mui/material";
import { useTheme } from "@mui/material/styles";
import TuneIcon from "@mui/icons-material/Tune";
import StarBorderIcon from "@mui/icons-material/StarBorder";
import WarningAmberIcon from "@mui/icons-material/WarningAmber";
import BoltIcon from "@mui/icons-material/Bolt";
import LanIcon from "@mui/icons-material/Lan";
import { useTranslation } from "react-i18next";
import { useAnchorMenu } from "../components/useAnchorMenu";
import type { InterfaceConfig } from "../bridge/types";
import type { Camera } from "../camera/camera";
import { HintBox } from "../components/HintBox";
import { ACCENT, visibleScrollbar } from "../theme";
import {
  initialFilterSelectState,
  interfaceSummary,
  isFilterActive,
  type FilterSelectState,
  type ModelKey,
  type SpecialKey,
  type StateKey,
  withFilter,
} from "./filterState";

type Group = "special" | "state" | "filter_model";

export function FilterMenu({
  state,
  setState,
  cameras,
  interfaces,
}: {
  state: FilterSelectState;
  setState: (update: (s: FilterSelectState) => FilterSelectState) => void;
  cameras: Camera[];
  interfaces: Record<string, InterfaceConfig> | null | undefined;
}) {
  const { t } = useTranslation();
  const large = useMediaQuery(useTheme().breakpoints.up("lg"));
  const menu = useAnchorMenu();
  const active = isFilterActive(state);

  // Ticking an entry also empties the selection.
  const toggle = (group: Group, key: string, checked: boolean) =>
    setState((s) => {
      const list = s.filter[group] as string[];
      const next = checked ? [...list.filter((k) => k !== key), key] : list.filter((k) => k !== key);
      return withFilter(s, { ...s.filter, [group]: next });
    });
  const entry = (group: Group, key: SpecialKey | StateKey | ModelKey, icon?: React.ReactNode) => (
    <FormControlLabel
      key={key}
      control={
        <Checkbox
          size="small"
          color="brelm"
          checked={(state.filter[group] as string[]).includes(key)}
          onChange={(e) => toggle(group, key, e.target.checked)}
        />
      }
      label={
        <Box component="span" sx={{ display: "inline-flex", alignItems: "center", gap: 0.5 }}>
          {icon}
          {t(`filter_${key}`)}
        </Box>
      }
    />
  );
  const anyOther = cameras.some((c) => c.isOtherCamera());
  const summary = interfaceSummary(interfaces, cameras);

  return (
    <>
      <Button
        variant="outlined"
        className={active ? "filter-is-active" : undefined}
        startIcon={large ? <TuneIcon /> : undefined}
        onClick={menu.openFrom}
        aria-label={t("filter")}
        sx={{
          minWidth: 0,
          ...(active ? { border: `2px solid ${ACCENT}`, "&:hover": { border: `2px solid ${ACCENT}` } } : {}),
        }}
      >
        {large ? t("filter") : <TuneIcon />}
      </Button>
      {/* A form of check boxes and a search, not a menu of commands. The
          entries scroll in a small window; the search and the reset below
          them stay in view. */}
      <Popover
        {...menu.menuProps}
        slotProps={{
          paper: {
            role: "dialog",
            "aria-label": t("filter"),
            sx: { maxWidth: 460, display: "flex", flexDirection: "column", overflow: "hidden" },
          } as object,
        }}
      >
        <Box
          data-testid="filter-entries"
          sx={{ display: "flex", flexDirection: "column", gap: 1.5, p: "20px", pb: 1.5, overflowY: "auto", minHeight: 0, ...visibleScrollbar }}
        >
          <Section title={t("special")}>
            {entry("special", "favorites", <StarBorderIcon fontSize="small" />)}
            {entry("special", "custom")}
          </Section>
          <Section title={t("state")}>
            {entry("state", "warning", <WarningAmberIcon fontSize="small" />)}
            {entry("state", "error", <BoltIcon fontSize="small" />)}
            {entry("state", "conflict", <LanIcon fontSize="small" />)}
          </Section>
          <Section title={t("filter_model")}>
            {entry("filter_model", "kyro")}
            {entry("filter_model", "tesk")}
            {anyOther ? entry("filter_model", "other") : null}
          </Section>
          <InterfaceSection
            summary={summary}
            chosen={state.interfaces.list}
            onChoose={(ip, chosen) =>
              setState((s) => ({
                ...s,
                interfaces: {
                  ...s.interfaces,
                  list: chosen ? [...s.interfaces.list, ip] : s.interfaces.list.filter((i) => i !== ip),
                },
              }))
            }
          />
        </Box>
        <Box sx={{ display: "flex", flexDirection: "column", gap: 1.5, p: "20px", pt: 1.5, flexShrink: 0, borderTop: "1px solid #e5e5e5" }}>
          <Section title={t("content")}>
            <TextField
              size="small"
              placeholder={t("no_content")}
              value={state.filter.content}
              onChange={(e) => {
                const content = e.target.value;
                setState((s) => withFilter(s, { ...s.filter, content }));
              }}
              slotProps={{ htmlInput: { "aria-label": t("content") } }}
              fullWidth
            />
          </Section>
          <Box sx={{ display: "flex", justifyContent: "flex-end" }}>
            <Button variant="contained" color="red" disableElevation onClick={() => setState(() => initialFilterSelectState)}>
              {t("filter_reset")}
            </Button>
          </Box>
        </Box>
      </Popover>
    </>
  );
}

// The interfaces the cameras were found through, each with its count, and
// those with no camera (or turned off) named below them; nothing while no
// interface has a camera.
function InterfaceSection({
  summary,
  chosen,
  onChoose,
}: {
  summary: ReturnType<typeof interfaceSummary>;
  chosen: string[];
  onChoose: (ip: string, chosen: boolean) => void;
}) {
  const { t } = useTranslation();
  if (summary.listed.length === 0) return null;
  return (
    <Section title={t("interface")}>
      {summary.listed.map(({ ip, count, wrongSubnet }) => (
        <FormControlLabel
          key={ip}
          control={
            <Checkbox
              size="small"
              color="brelm"
              checked={chosen.includes(ip)}
              onChange={(e) => onChoose(ip, e.target.checked)}
            />
          }
          label={`${ip} ${
            wrongSubnet > 0
              ? t("interface_number_cams_wrong_subnet", { number: count, wrong: wrongSubnet })
              : count === 1
                ? t("interface_number_cams_one")
                : t("interface_number_cams", { number: count })
          }`}
        />
      ))}
      {summary.empty.length > 0 || summary.deactivated.length > 0 ? (
        <HintBox severity="info" sx={{ mt: 1 }}>
          {summary.empty.length > 0 ? (
            <>
              {t("interfaces_without_cams")}
              <AddressList addresses={summary.empty} />
            </>
          ) : null}
          {summary.deactivated.length > 0 ? (
            <>
              {summary.empty.length > 0 ? <br /> : null}
              {t("interfaces_without_cams_deactivated")}
              <AddressList addresses={summary.deactivated} />
            </>
          ) : null}
        </HintBox>
      ) : null}
    </Section>
  
  );
}

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <Box>
      <Typography sx={{ fontWeight: 500, mb: 0.5 }}>{title}</Typography>
      <FormGroup>{children}</FormGroup>
    </Box>
  );
}

function AddressList({ addresses }: { addresses: string[] }) {
  return (
    <Box component="ul" sx={{ m: 0, pl: 3 }}>
      {addresses.map((a) => (
        <li key={a}>{a}</li>
      ))}
    </Box>
  );
}
