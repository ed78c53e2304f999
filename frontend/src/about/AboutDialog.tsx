// The program's name, maker, years and version, and its licences as a file.
import { Box, Button, Grid, Typography } from "@mui/material";
import { useTranslation } from "react-i18next";
import { logFailure, useBackend } from "../bridge/bridge";
import { PopUp } from "../components/PopUp";

export const FIRST_YEAR = 2024;

// A clock set before the first year still names that year alone.
export function yearSpan(now: Date): string {
  const year = now.getFullYear();
  return year > FIRST_YEAR ? `${FIRST_YEAR}–${year}` : String(FIRST_YEAR);
}

export function AboutDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const backend = useBackend();
  return (
    <PopUp
      open={open}
      id="about-dialog"
      label={t("user_menu_about")}
      width={800}
      onEscape={onClose}
      buttons={
        <>
          <Box sx={{ flex: 1 }} />
          <Button variant="contained" color="gray" disableElevation onClick={onClose}>
            {t("close")}
          </Button>
        </>
      }
    >
      <Grid container spacing={2} sx={{ mt: "20px", alignItems: "center" }}>
        <Grid size={5} sx={{ display: "flex", justifyContent: "center" }}>
          <Box component="img" src="/assets/brelm-logo.png" alt="Brelm" sx={{ width: 140 }} />
        </Grid>
        <Grid size={7} sx={{ display: "flex", flexDirection: "column", gap: 1 }}>
          <Typography variant="h6" component="h2" sx={{ fontWeight: "bold" }}>
            Velvo Vuzo Device Manager
          </Typography>
          <Typography>{t("about_copyright", { years: yearSpan(new Date()) })}</Typography>
          <Typography>{t("about_maker")}</Typography>
          <Box sx={{ display: "flex", alignItems: "center", mt: 1 }}>
            <Button variant="outlined" color="brelm" onClick={() => void backend.getLicensesTextFile().catch(logFailure("Saving the licences"))}>
              {t("download_licenses")}
            </Button>
            <Box sx={{ flex: 1 }} />
            <Typography data-testid="about-version">{`${t("version")}: ${__APP_VERSION__}`}</Typography>
          </Box>
        </Grid>
      </Grid>
    </PopUp>
  );
}
