import { Box, Typography } from "@mui/material";
import { useTranslation } from "react-i18next";

// Shown in place of the whole page when the settings could never be read.
export function SettingsUnavailable({ logPath }: { logPath: string | undefined }) {
  const { t } = useTranslation();
  const folder = logPath ? logPath.replace(/[/\\][^/\\]*$/, "") : "";
  return (
    <Box
      role="alert"
      sx={{ height: "100vh", display: "flex", alignItems: "center", justifyContent: "center", p: 4, textAlign: "center" }}
    >
      <Typography sx={{ maxWidth: 640, overflowWrap: "anywhere" }}>
        {folder ? t("settings_unreadable", { path: folder }) : t("settings_unreadable_no_path")}
      </Typography>
    </Box>
  );
}
