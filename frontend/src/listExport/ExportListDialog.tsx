// "Export list": the cameras as shown or all of them, as a spreadsheet file
// saved through the window's save dialog or downloaded by the browser.
import { useState } from "react";
import { Button, FormControlLabel, Radio, RadioGroup, Typography } from "@mui/material";
import { useTranslation } from "react-i18next";
import { logFailure, useBackend, type BackendBridge } from "../bridge/bridge";
import type { Camera } from "../camera/camera";
import { PopUp } from "../components/PopUp";
import { primarySubtag, type TranslationKey, type Translate } from "../i18n/i18n";
import { useCameraDataProvider } from "../camera/CameraDataProvider";
import { cameraCsv, CSV_COLUMNS, type CsvLanguage } from "./cameraCsv";
import { useShownCameras } from "./shownCameras";

export const CSV_FILE_NAME = "VelvoVaviDeviceManagerCameras.csv";

type Choice = "shown" | "all";

const radioColour = { "&.Mui-checked": { color: "brelm.main" } };

// The list's text with each camera's last answer as the backend has it now
// (the page's camera objects do not change for a new time stamp alone).
export async function exportList(
  backend: BackendBridge,
  cameras: readonly Camera[],
  language: CsvLanguage,
  t: Translate,
): Promise<void> {
  // Without the backend's list the page's own time stamps are written.
  const records =
    (await backend.getCameraData().catch((error: unknown) => {
      logFailure("Reading the camera list for the export")(error);
      return null;
    })) ?? [];
  const seen = new Map(records.map((r) => [r.ID, r.Timestamp]));
  const text = cameraCsv(cameras, (c) => seen.get(c.id), language, {
    headers: CSV_COLUMNS.map((c) => t(`list_export_column_${c}`)),
    state: (s) => t(`camera_status_${s}_short` as TranslationKey),
    yes: t("list_export_yes"),
    no: t("list_export_no"),
  });
  await backend.saveFile(text, CSV_FILE_NAME, [{ DisplayName: t("list_export_file_type"), Pattern: "*.csv" }]).catch(logFailure("Saving the camera list"));
}

export function ExportListDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const backend = useBackend();
  const { cameras } = useCameraDataProvider();
  const shownCameras = useShownCameras();
  const shown = open ? shownCameras() : undefined;
  const [choice, setChoice] = useState<Choice>("shown");
  const picked = shown && choice === "shown" ? shown : cameras;
  const language: CsvLanguage = primarySubtag(i18n.language) === "de" ? "de" : "en";
  return (
    <PopUp
      open={open}
      title={t("list_export_title")}
      width={520}
      onClose={onClose}
      buttons={
        <>
          <Button variant="outlined" color="gray" onClick={onClose}>
            {t("cancel")}
          </Button>
          <Button
            variant="contained"
            color="brelm"
            disableElevation
            disabled={picked.length === 0}
            onClick={() => {
              onClose();
              void exportList(backend, picked, language, t);
            }}
          >
            {t("export")}
          </Button>
        </>
      }
    >
      <Typography sx={{ mb: 1 }}>{t("list_export_text")}</Typography>
      <RadioGroup value={shown ? choice : "all"} onChange={(e) => setChoice(e.target.value as Choice)} aria-label={t("list_export_title")}>
        <FormControlLabel
          value="shown"
          disabled={!shown}
          control={<Radio sx={radioColour} />}
          label={t("list_export_shown", { count: shown?.length ?? 0 })}
        />
        <FormControlLabel value="all" control={<Radio sx={radioColour} />} label={t("list_export_all", { count: cameras.length })} />
      </RadioGroup>
    </PopUp>
  );
}
