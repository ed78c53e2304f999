// Removing one camera, or the selected ones: each dialog names what goes and
// offers to keep it.
import { Box, Button, Typography } from "@mui/material";
import { useTranslation } from "react-i18next";
import { cameraTitle, type Camera } from "../camera/camera";
import { PopUp } from "../components/PopUp";

function RemoveButtonRow({ onCancel, onRemove }: { onCancel: () => void; onRemove: () => void }) {
  const { t } = useTranslation();
  return (
    <>
      <Button variant="contained" color="gray" disableElevation onClick={onCancel}>
        {t("cancel")}
      </Button>
      <Box sx={{ flex: 1 }} />
      <Button variant="contained" color="red" disableElevation onClick={onRemove}>
        {t("remove")}
      </Button>
    </>
  );
}

export function RemoveCameraDialog({
  camera,
  onClose,
  onRemove,
}: {
  camera: Camera | null;
  onClose: () => void;
  onRemove: (camera: Camera) => void;
}) {
  const { t } = useTranslation();
  const custom = camera?.customCamera ?? false;
  return (
    <PopUp
      open={camera !== null}
      title={t(custom ? "remove_custom_camera" : "remove_lost_camera")}
      onClose={onClose}
      buttons={<RemoveButtonRow onCancel={onClose} onRemove={() => camera && onRemove(camera)} />}
    >
      {camera ? (
        <Typography sx={{ fontWeight: "bold", mb: 1 }} data-testid="removed-camera">
          {[cameraTitle(camera), camera.ip].filter((s) => s !== "").join(", ")}
        </Typography>
      ) : null}
      <Typography>{t(custom ? "remove_custom_camera_popup_text" : "remove_lost_camera_popup_text")}</Typography>
    </PopUp>
  );
}

export function RemoveCamerasDialog({
  open,
  cameras,
  onClose,
  onRemove,
}: {
  open: boolean;
  cameras: Camera[];
  onClose: () => void;
  onRemove: (ips: string[]) => void;
}) {
  const { t } = useTranslation();
  const ips = cameras.map((c) => c.ip);
  return (
    <PopUp
      open={open}
      title={t("remove_multiple_cameras")}
      onClose={onClose}
      buttons={<RemoveButtonRow onCancel={onClose} onRemove={() => onRemove(ips)} />}
    >
      <Typography>{t("remove_all_cameras_popup_text")}</Typography>
      <Box component="ul" sx={{ maxHeight: 300, overflowY: "auto" }}>
        {cameras.map((c, i) => (
          <li key={`${c.id}-${i}`} data-testid="removed-camera">
            {[c.ip, cameraTitle(c)].filter((s) => s !== "").join(" – ")}
          </li>
        ))}
      </Box>
    </PopUp>
  );
}
