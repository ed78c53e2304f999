// Adding a camera by address: the backend asks the camera over HTTP and
// answers with one coded outcome, which picks the next screen. While a
// request is out the dialog cannot be closed.
import { useEffect, useState, type ReactNode } from "react";
import { Box, Button, Tooltip, Typography, useMediaQuery } from "@mui/material";
import { useTheme } from "@mui/material/styles";
import AddAPhotoOutlinedIcon from "@mui/icons-material/AddAPhotoOutlined";
import { useTranslation } from "react-i18next";
import { useBackend } from "../bridge/bridge";
import { HintBox } from "../components/HintBox";
import { PopUp } from "../components/PopUp";
import { IpAddressInput, submitOnEnter } from "../ipChange/inputs";
import { isValidIPv4 } from "../camera/ipv4";
import { useCameraDataProvider } from "../camera/CameraDataProvider";
import { decodeOutcome, type AddCameraAnswer } from "../bridge/outcome";

// The entry screen, then the one the backend's answer picks.
type AssistantMode = "add_camera" | "add_non_reachable_cam" | "add_found_cam" | "add_camera_success" | "add_camera_error";
const SCREEN_BY_ANSWER: Record<AddCameraAnswer, AssistantMode> = {
  found: "add_found_cam",
  not_reachable: "add_non_reachable_cam",
  added: "add_camera_success",
  failed: "add_camera_error",
};

export function AddCameraButton({ onClick }: { onClick: () => void }) {
  const { t } = useTranslation();
  const wide = useMediaQuery(useTheme().breakpoints.up("md"));
  return (
    <Tooltip describeChild title={t("add_button_tooltip")}>
      <Button
        variant="contained"
        color="brelm"
        disableElevation
        aria-label={t("add_button")}
        startIcon={wide ? <AddAPhotoOutlinedIcon /> : undefined}
        onClick={onClick}
        sx={{ minHeight: 40, minWidth: 0, color: "#ffffff", whiteSpace: "nowrap" }}
      >
        {wide ? t("add_button") : <AddAPhotoOutlinedIcon />}
      </Button>
    </Tooltip>
  );
}

// Mounted only while open: every opening starts on the entry screen.
export function AddCameraAssistant({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const backend = useBackend();
  const { cameras } = useCameraDataProvider();
  const [screen, setScreen] = useState<AssistantMode>("add_camera");
  const [address, setAddress] = useState("");
  const [pending, setPending] = useState(false);

  useEffect(
    () =>
      backend.EventsOn("SendError", (text) => {
        if (typeof text !== "string") return;
        const outcome = decodeOutcome(text);
        if (outcome.for !== "addCamera" || outcome.answer === undefined) return;
        setPending(false);
        setScreen(SCREEN_BY_ANSWER[outcome.answer]);
      }),
    [backend],
  );

  const shown = cameras.some((c) => c.ip === address);
  const canAdd = !pending && !shown && isValidIPv4(address);
  const send = (addAnyway: boolean) => {
    setPending(true);
    // A call the program refused gets no coded answer: say so rather than wait.
    backend.addCamera(address, addAnyway).catch(() => {
      setPending(false);
      setScreen("add_camera_error");
    });
  };

  const closeButton = (
    <>
      <Box sx={{ flex: 1 }} />
      <Tooltip describeChild title={t("add_camera_close")}>
        <Button variant="contained" color="gray" disableElevation onClick={onClose}>
          {t("close")}
        </Button>
      </Tooltip>
    </>
  );

  let content: ReactNode;
  let buttons: ReactNode;
  switch (screen) {
    case "add_camera":
      content = (
        <Box onKeyDown={submitOnEnter(() => canAdd && send(false))}>
          <Box sx={{ height: 16 }} />
          <Typography sx={{ mb: 1 }}>{t("ip_address")}</Typography>
          <IpAddressInput
            value={address}
            onChange={setAddress}
            warning={shown ? "add_camera_ip_existing_info" : undefined}
            ariaLabel={t("ip_address")}
            autoFocus
          />
          <HintBox severity="info" sx={{ mt: 2 }}>
            {t("add_camera_ip_info")}
          </HintBox>
        </Box>
      );
      buttons = (
        <>
          <Box sx={{ flex: 1 }} />
          <Tooltip describeChild title={t("add_camera_tooltip")}>
            <span>
              <Button
                variant="contained"
                color="brelm"
                disableElevation
                sx={{ color: "#ffffff" }}
                disabled={!canAdd}
                onClick={() => send(false)}
              >
                {t("add_camera")}
              </Button>
            </span>
          </Tooltip>
        </>
      );
      break;
    case "add_non_reachable_cam":
      content = (
        <HintBox severity="info">
          <Box sx={{ whiteSpace: "pre-line" }}>{t("add_camera_not_reachable_hint", { ip: address, applyPostProcessor: false })}</Box>
        </HintBox>
      );
      buttons = (
        <>
          <Tooltip describeChild title={t("add_camera_not_reachable_back")}>
            <span>
              <Button variant="outlined" color="brelm" disabled={pending} onClick={() => setScreen("add_camera")}>
                {t("back")}
              </Button>
            </span>
          </Tooltip>
          <Box sx={{ flex: 1 }} />
          <Tooltip describeChild title={t("add_camera_tooltip")}>
            <span>
              <Button variant="contained" color="brelm" disableElevation sx={{ color: "#ffffff" }} disabled={pending} onClick={() => send(true)}>
                {t("add_not_reachable_camera_button_text")}
              </Button>
            </span>
          </Tooltip>
        </>
      );
      break;
    case "add_found_cam":
      content = <HintBox severity="info">{t("add_camera_existing_camera_hint")}</HintBox>;
      buttons = closeButton;
      break;
    case "add_camera_success":
      content = <HintBox severity="success">{t("add_camera_success_hint")}</HintBox>;
      buttons = closeButton;
      break;
    case "add_camera_error":
      content = <HintBox severity="error">{t("add_camera_error_hint")}</HintBox>;
      buttons = closeButton;
      break;
  }

  return (
    <PopUp open title={t("add_camera_assistant_title")} width={800} onClose={pending ? undefined : onClose} buttons={buttons}>
      <Box data-testid={`assistant-${screen}`} data-pending={pending}>
        {content}
      </Box>
    </PopUp>
  );
}
