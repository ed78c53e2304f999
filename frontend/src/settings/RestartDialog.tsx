// The debug log switch takes effect with the next start: offer to quit now,
// or to turn the switch back.
import { useTranslation } from "react-i18next";
import { logFailure, useBackend } from "../bridge/bridge";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { useSettingsProvider } from "./SettingsProvider";

export function RestartDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const backend = useBackend();
  const { settings, enableDebugLog } = useSettingsProvider();
  return (
    <ConfirmDialog
      open={open}
      title={t("restart_app_popup_title")}
      text={t("restart_app_popup_text")}
      cancelLabelKey="reset"
      confirmLabel={t("close_application")}
      onCancel={() => {
        enableDebugLog(!settings.DebugLogEnabled);
        onClose();
      }}
      onConfirm={() => void backend.closeApplication().catch(logFailure("Closing the program"))}
    />
  );
}
