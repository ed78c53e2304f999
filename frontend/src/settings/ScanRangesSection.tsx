// "Networks to scan": the address ranges searched over HTTP beyond the
// broadcast domain, their scan and its progress. The backend checks a range
// and stores it; a refusal comes back as the call's answer and is worded here.
import { useEffect, useState } from "react";
import { Box, Button, IconButton, LinearProgress, TextField, Tooltip, Typography } from "@mui/material";
import DeleteOutlineIcon from "@mui/icons-material/DeleteOutline";
import { useTranslation } from "react-i18next";
import { logFailure, useBackend } from "../bridge/bridge";
import type { RangeRefusal, ScanProgress, ScanRange } from "../bridge/types";
import { HintBox } from "../components/HintBox";
import { useSettingsProvider } from "./SettingsProvider";

export function ScanRangesSection({ ranges }: { ranges: ScanRange[] }) {
  const { t } = useTranslation();
  const backend = useBackend();
  const { reloadSettings } = useSettingsProvider();
  const [name, setName] = useState("");
  const [range, setRange] = useState("");
  const [refusal, setRefusal] = useState<RangeRefusal | null>(null);
  const [progress, setProgress] = useState<ScanProgress | null>(null);
  const [busy, setBusy] = useState(false);

  // A scan started before the dialog opened reports within a quarter second.
  useEffect(() => backend.EventsOn("ScanProgress", (p) => setProgress(p)), [backend]);
  const running = progress?.Running === true;

  const add = () => {
    backend
      .addScanRange(name, range)
      .then((answer) => {
        setRefusal(answer ?? null);
        if (answer) return;
        setName("");
        setRange("");
        return reloadSettings();
      })
      .catch(logFailure("Adding a network to scan"));
  };
  const scan = (which: string[]) => {
    backend
      .startRangeScan(which)
      .then((started) => setBusy(!started))
      .catch(logFailure("Starting the scan"));
  };

  return (
    <>
      <Typography sx={{ mb: 1.5 }}>{t("scan_hint")}</Typography>
      {ranges.length === 0 ? <Typography sx={{ mb: 1, fontStyle: "italic" }}>{t("scan_none")}</Typography> : null}
      <Box component="ul" aria-label={t("scan_section")} sx={{ listStyle: "none", p: 0, m: 0, mb: 1 }}>
        {ranges.map((r) => (
          <Box component="li" key={r.Range} data-range={r.Range} sx={{ display: "flex", alignItems: "center", gap: 1, minHeight: 44 }}>
            <Typography sx={{ flex: 1, minWidth: 0, overflowWrap: "anywhere" }}>
              {r.Name !== "" ? `${r.Name}: ` : ""}
              {r.Range}
            </Typography>
            <Button variant="outlined" color="brelm" disabled={running} onClick={() => scan([r.Range])} aria-label={`${t("scan_now")} ${r.Range}`}>
              {t("scan_now")}
            </Button>
            <Tooltip title={t("scan_remove", { range: r.Range })}>
              <IconButton
                aria-label={t("scan_remove", { range: r.Range })}
                onClick={() => void backend.removeScanRange(r.Range).then(reloadSettings).catch(logFailure("Removing a network to scan"))}
              >
                <DeleteOutlineIcon />
              </IconButton>
            </Tooltip>
          </Box>
        ))}
      </Box>
      <Box
        component="form"
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
        sx={{ display: "flex", alignItems: "flex-start", gap: 1, flexWrap: "wrap" }}
      >
        <TextField
          size="small"
          label={t("scan_name")}
          value={name}
          onChange={(e) => setName(e.target.value)}
          sx={{ flex: "1 1 140px" }}
        />
        <TextField
          size="small"
          label={t("scan_range")}
          placeholder="10.20.0.0/24"
          value={range}
          onChange={(e) => {
            setRange(e.target.value);
            setRefusal(null);
          }}
          error={refusal !== null}
          helperText={refusal ? t(`scan_problem_${refusal.Problem}`, { other: refusal.Other }) : undefined}
          sx={{ flex: "2 1 200px" }}
        />
        <Button type="submit" variant="contained" color="brelm" disableElevation disabled={range.trim() === ""}>
          {t("scan_add")}
        </Button>
      </Box>
      <Box sx={{ display: "flex", alignItems: "center", gap: 1, mt: 1.5, minHeight: 44 }}>
        <Box sx={{ flex: 1, minWidth: 0 }} aria-live="polite">
          {progress ? <ScanStatus progress={progress} /> : null}
          {busy ? <HintBox severity="info">{t("scan_busy")}</HintBox> : null}
        </Box>
        {running ? (
          <Button variant="contained" color="red" disableElevation onClick={() => void backend.cancelRangeScan().catch(logFailure("Cancelling the scan"))}>
            {t("scan_cancel")}
          </Button>
        ) : (
          <Button variant="contained" color="brelm" disableElevation disabled={ranges.length === 0} onClick={() => scan([])}>
            {t("scan_all")}
          </Button>
        )}
      </Box>
    </>
  );
}

function ScanStatus({ progress: p }: { progress: ScanProgress }) {
  const { t } = useTranslation();
  const values = { asked: p.Asked, total: p.Total, found: p.Found, seconds: p.SecondsLeft };
  const text = p.Running ? t("scan_progress", values) : t(p.Cancelled ? "scan_cancelled" : "scan_done", values);
  return (
    <Box data-testid="scan-status">
      {p.Running ? (
        <LinearProgress
          variant="determinate"
          color="brelm"
          value={p.Total > 0 ? (100 * p.Asked) / p.Total : 0}
          aria-label={t("scan_section")}
          sx={{ mb: 0.5 }}
        />
      ) : null}
      <Typography sx={{ fontSize: "0.9rem" }}>{text}</Typography>
    </Box>
  );
}
