// A question with two answers; it ends only through its buttons.
import { Box, Button, Tooltip, Typography } from "@mui/material";
import { useTranslation } from "react-i18next";
import { PopUp } from "./PopUp";
import type { TranslationKey } from "../i18n/i18n";

type ButtonColour = "brelm" | "red" | "gray";

export function ConfirmDialog({
  open,
  title,
  text,
  confirmLabel,
  onConfirm,
  onCancel,
  cancelLabelKey = "cancel",
  confirmColour = "brelm",
  confirmTooltip,
  cancelTooltip,
}: {
  open: boolean;
  title: string;
  text: string;
  confirmLabel: string;
  onConfirm: () => void;
  onCancel: () => void;
  cancelLabelKey?: TranslationKey;
  confirmColour?: ButtonColour;
  confirmTooltip?: string;
  cancelTooltip?: string;
}) {
  const { t } = useTranslation();
  return (
    <PopUp
      open={open}
      title={title}
      buttons={
        <>
          <Tooltip title={cancelTooltip ?? ""}>
            <Button variant="contained" color="gray" disableElevation onClick={onCancel}>
              {t(cancelLabelKey)}
            </Button>
          </Tooltip>
          <Box sx={{ flex: 1 }} />
          <Tooltip title={confirmTooltip ?? ""}>
            <Button variant="contained" color={confirmColour} disableElevation sx={{ color: "#ffffff" }} onClick={onConfirm}>
              {confirmLabel}
            </Button>
          </Tooltip>
        </>
      }
    >
      <Typography>{text}</Typography>
    </PopUp>
  );
}
