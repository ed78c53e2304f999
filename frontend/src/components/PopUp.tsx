// The frame of every dialog: fixed width, dragged by its title row, with a
// close cross when the caller gives a close action.
import { useId, useRef, type ReactNode } from "react";
import Draggable from "react-draggable";
import { Box, Dialog, DialogActions, DialogContent, DialogTitle, IconButton, Paper, Tooltip, type PaperProps } from "@mui/material";
import CloseIcon from "@mui/icons-material/Close";
import { useTranslation } from "react-i18next";
import { visibleScrollbar } from "../theme";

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
  onEscape,
  width = 800,
  height,
  blurBackdrop = false,
  id,
  label,
}: {
  open: boolean;
  // Without a title the dialog has no drag handle, and `label` names it.
  title?: ReactNode;
  label?: string;
  children: ReactNode;
  buttons?: ReactNode;
  onClose?: () => void;
  // For a dialog without close cross that Escape still closes.
  onEscape?: () => void;
  width?: number;
  height?: number;
  // For the dialogs that stand in the way of the whole page.
  blurBackdrop?: boolean;
  id?: string;
}) {
  const { t } = useTranslation();
  // Dialogs stack (a confirmation over the settings): each names itself by its own title.
  const titleId = useId();
  return (
    <Dialog
      open={open}
      onClose={onClose ? () => onClose() : onEscape ? (_, reason) => reason === "escapeKeyDown" && onEscape() : undefined}
      PaperComponent={DraggablePaper}
      id={id}
      // Opened from the keyboard, the frame would otherwise wear the focus ring.
      sx={{ "& .MuiDialog-container:focus-visible, & .MuiPaper-root:focus-visible": { outline: "none" } }}
      aria-labelledby={title ? titleId : undefined}
      slotProps={{
        // Its width and height, or less in a smaller window: then the content
        // scrolls (with a scroll bar that stays visible) and the title and
        // the button row stay in view.
        paper: {
          "aria-label": title ? undefined : label,
          sx: { width, maxWidth: `min(${width}px, calc(100% - 32px))`, height, maxHeight: "calc(100% - 32px)", m: 2, borderRadius: 0 },
        } as PaperProps,
        backdrop: blurBackdrop ? { sx: { backdropFilter: "blur(1px)" } } : undefined,
      }}
    >
      {title ? (
        <DialogTitle id={titleId} className={HANDLE} sx={{ cursor: "move", pr: onClose ? 7 : 3 }}>
          {title}
        </DialogTitle>
      ) : null}
      {onClose ? (
        <Tooltip title={t("button_close")}>
          <IconButton aria-label={t("button_close")} onClick={onClose} sx={{ position: "absolute", right: 8, top: 8 }}>
            <CloseIcon />
          </IconButton>
        </Tooltip>
      ) : null}
      <DialogContent sx={visibleScrollbar}>{children}</DialogContent>
      {buttons ? (
        <DialogActions sx={{ px: 3, pb: 2 }}>
          <Box sx={{ display: "flex", width: "100%", gap: 1 }}>{buttons}</Box>
        </DialogActions>
      ) : null}
    </Dialog>
  );
}
