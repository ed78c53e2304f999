// The frame of every dialog: fixed width, dragged by its title row, with a
// close cross when the caller gives a close action.
import { useRef, type ReactNode } from "react";
import Draggable from "react-draggable";
import { Box, Dialog, DialogActions, DialogContent, DialogTitle, IconButton, Paper, Tooltip, type PaperProps } from "@mui/material";
import CloseIcon from "@mui/icons-material/Close";
import { useTranslation } from "react-i18next";

const HANDLE = "velvo-popup-title";

function DraggablePaper(props: PaperProps) {
  const node = useRef<HTMLDivElement>(null);
  return (
    <Draggable nodeRef={node as React.RefObject<HTMLElement>} handle={`.${HANDLE}`} cancel=".velvo-popup-no-drag">
      <Paper {...props} ref={node} />
    </Draggable>
  );
}

export function PopUp({
  open,
  title,
  children,
  buttons,
  onClose,
  width = 800,
  height,
}: {
  open: boolean;
  title: ReactNode;
  children: ReactNode;
  buttons?: ReactNode;
  onClose?: () => void;
  width?: number;
  height?: number;
}) {
  const { t } = useTranslation();
  return (
    <Dialog
      open={open}
      onClose={onClose ? () => onClose() : undefined}
      PaperComponent={DraggablePaper}
      aria-labelledby="velvo-popup-title"
      slotProps={{ paper: { sx: { width, minWidth: width, maxWidth: width, height, borderRadius: 0 } } }}
    >
      <DialogTitle id="velvo-popup-title" className={HANDLE} sx={{ cursor: "move", pr: onClose ? 7 : 3 }}>
        {title}
      </DialogTitle>
      {onClose ? (
        <Tooltip title={t("button_close")}>
          <IconButton aria-label={t("button_close")} onClick={onClose} sx={{ position: "absolute", right: 8, top: 8 }}>
            <CloseIcon />
          </IconButton>
        </Tooltip>
      ) : null}
      <DialogContent>{children}</DialogContent>
      {buttons ? (
        <DialogActions sx={{ px: 3, pb: 2 }}>
          <Box sx={{ display: "flex", width: "100%", gap: 1 }}>{buttons}</Box>
        </DialogActions>
      ) : null}
    </Dialog>
  );
}
