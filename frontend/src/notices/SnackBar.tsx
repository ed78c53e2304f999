import { Stack } from "@mui/material";
import { useTranslation } from "react-i18next";
import { decodeOutcome } from "../bridge/outcome";
import { HintBox } from "../components/HintBox";
import { useSnackBarProvider } from "./SnackBarProvider";
import type { TranslationKey } from "../i18n/i18n";

// The notice stack at the top right: oldest on top, each closed by its cross.
// It stays under the dialogs' layer: a notice that arrives while a dialog is
// open must not cover the dialog's controls (it shows in full once the dialog
// closes).
export function SnackBar() {
  const { t } = useTranslation();
  const { snackBarContent, removeSnack } = useSnackBarProvider();
  if (snackBarContent.length === 0) return null;
  return (
    <Stack
      spacing={1}
      data-testid="notice-stack"
      sx={{ position: "fixed", top: 120, right: 40, zIndex: (theme) => theme.zIndex.modal - 1, width: 380, maxHeight: "calc(100vh - 140px)", overflowY: "auto" }}
    >
      {snackBarContent.map((notice) => {
        const outcome = decodeOutcome(notice.message);
        const group = outcome.for === "notice" ? outcome.group : "OP";
        return (
          <HintBox
            key={notice.id}
            severity={notice.severity}
            title={t(`${group}_toast_title`)}
            label={t(notice.severity === "success" ? "success_snack_title" : "error_snack_title")}
            onClose={() => removeSnack(notice.id)}
            closeLabel={t("button_close")}
          >
            {group.startsWith("M") ? null : t(`${group}_toast_text` as TranslationKey, { detail: outcome.for === "notice" ? outcome.detail : "" })}
          </HintBox>
        );
      })}
    </Stack>
  );
}
