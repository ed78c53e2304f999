// A camera's new network settings (address, mask and gateway, or DHCP), sent
// with the camera's password; the outcome arrives later as a SendError text.
// While the camera blocks password entry, its seconds count down and nothing
// can be sent. The dialog is mounted only while it is open: its state, the
// password included, is gone the moment it closes.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { Box, Button, Tooltip, Typography } from "@mui/material";
import { useTranslation } from "react-i18next";
import { useBackend } from "../bridge/bridge";
import { decodeOutcome } from "../bridge/outcome";
import { cameraTitle, checkInterfaceSubnet, inSameSubnet, type Camera } from "../camera/camera";
import { isValidIPv4 } from "../camera/ipv4";
import { PopUp } from "../components/PopUp";
import type { TranslationKey } from "../i18n/i18n";
import { OpenWebPageButton } from "../camera/widgets";
import { useSettingsProvider } from "../settings/SettingsProvider";
import { IpChangeForm } from "./IpChangeForm";
import { ipChangeOutcome, NO_HINT, type IpChangeMode, type PasswordHint } from "./ipText";

export const DEFAULT_NETMASK = "255.255.255.0";
export const DEFAULT_GATEWAY = "0.0.0.0";

// Digit groups joined by dots, at least four: an address worth judging.
const ADDRESS_SHAPE = /^\d+(?:\.\d+){3,}$/;

// The gateway is optional; one that is given must be reachable from the
// camera's new address, so it lies in the new subnet.
export function gatewayProblem(gateway: string, address: string, mask: string): TranslationKey | undefined {
  if (gateway === "") return undefined;
  if (!isValidIPv4(gateway)) return "invalid_ip_address";
  if (isValidIPv4(address) && isValidIPv4(mask) && !inSameSubnet(gateway, mask, address, mask)) return "ip_change_gateway_outside_subnet";
  return undefined;
}

// The seconds left of a block, counted down once a second; `start` with a
// text that is no number counts nothing (the block's end is not known).
function useBlockCountdown(onEnd: () => void): { remaining: number; start: (seconds: string) => void } {
  const [end, setEnd] = useState<number | undefined>(undefined);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (end === undefined) return;
    const timer = setInterval(() => {
      const at = Date.now();
      setNow(at);
      if (at >= end) {
        setEnd(undefined);
        onEnd();
      }
    }, 250);
    return () => clearInterval(timer);
  }, [end, onEnd]);
  const start = useCallback((seconds: string) => {
    const at = Date.now();
    setNow(at);
    setEnd(/^\d+$/.test(seconds) && Number(seconds) > 0 ? at + Number(seconds) * 1000 : undefined);
  }, []);
  return { remaining: end === undefined ? 0 : Math.max(0, Math.ceil((end - now) / 1000)), start };
}

export function initialMode(camera: Camera): IpChangeMode {
  return camera.isCustomCamera() && !camera.hasInterfaceIP() ? "custom_cam" : "input";
}

export function IpChangeDialog({ camera, onClose }: { camera: Camera; onClose: () => void }) {
  const { t } = useTranslation();
  const backend = useBackend();
  const { settings } = useSettingsProvider();
  const [mode, setMode] = useState<IpChangeMode>(() => initialMode(camera));
  const [useDHCP, setUseDHCP] = useState(false);
  const [address, setAddress] = useState(camera.ip);
  const [mask, setMask] = useState(camera.netMask);
  const [gateway, setGateway] = useState("");
  const [password, setPassword] = useState("");
  const [hint, setHint] = useState<PasswordHint>(NO_HINT);
  const block = useBlockCountdown(useCallback(() => setHint(NO_HINT), []));
  const startBlock = block.start;

  // Only while open; a late outcome is nobody's (the notices leave U-IP alone).
  useEffect(
    () =>
      backend.EventsOn("SendError", (text) => {
        if (typeof text !== "string") return;
        const decoded = decodeOutcome(text);
        if (decoded.for !== "ipChange" || decoded.verdict === undefined) return;
        const outcome = ipChangeOutcome(decoded.verdict);
        if ("mode" in outcome) setMode(outcome.mode);
        else setHint(outcome.hint);
        startBlock("hint" in outcome ? (outcome.hint.time ?? "") : "");
      }),
    [backend, startBlock],
  );

  const interfaces = useMemo(() => Object.values(settings.Interfaces ?? {}), [settings.Interfaces]);
  // The mask judged is the one that would be sent.
  const subnet = checkInterfaceSubnet(interfaces, {
    ip: address,
    netMask: mask === "" ? DEFAULT_NETMASK : mask,
    interfaceIP: camera.interfaceIP,
  });
  const wrongSubnet = subnet.cameraInWrongSubnet && ADDRESS_SHAPE.test(address);
  const sentMask = mask === "" ? DEFAULT_NETMASK : mask;
  const gatewayIssue = gatewayProblem(gateway, address, sentMask);
  const canChange =
    password !== "" && isValidIPv4(address) && (mask === "" || isValidIPv4(mask)) && gatewayIssue === undefined && block.remaining === 0;

  const change = () => {
    if (!canChange) return;
    backend
      .changeIPAddress(
        camera.serialNumber,
        camera.id,
        useDHCP,
        address,
        sentMask,
        gateway === "" ? DEFAULT_GATEWAY : gateway,
        password,
      )
      .catch(() => setHint({ key: "ip_change_failure" }));
  };

  const hintText =
    hint.key === " "
      ? " "
      : hint.time !== undefined
        ? t(hint.key, { time: block.remaining > 0 ? String(block.remaining) : hint.time })
        : t(hint.key);

  let content: ReactNode;
  let buttons: ReactNode;
  if (mode === "input") {
    content = (
      <IpChangeForm
        useDHCP={useDHCP}
        onUseDHCP={setUseDHCP}
        address={address}
        onAddress={setAddress}
        mask={mask}
        onMask={setMask}
        gateway={gateway}
        onGateway={setGateway}
        onPassword={setPassword}
        passwordHint={hintText}
        wrongSubnet={wrongSubnet}
        gatewayIssue={gatewayIssue}
        matchedInterface={subnet.matchedInterface}
        onSubmit={change}
      />
    );
    buttons = (
      <>
        <Tooltip describeChild title={t("ip_change_cancel_tooltip")}>
          <Button variant="contained" color="gray" disableElevation onClick={onClose}>
            {t("cancel")}
          </Button>
        </Tooltip>
        <Box sx={{ flex: 1 }} />
        <Tooltip describeChild title={t("ip_change_tooltip")}>
          <span>
            <Button variant="contained" color="brelm" disableElevation sx={{ color: "#ffffff" }} disabled={!canChange} onClick={change}>
              {t("change")}
            </Button>
          </span>
        </Tooltip>
      </>
    );
  } else {
    content = <IpChangeOutcome mode={mode} camera={camera} />;
    buttons = (
      <>
        <Box sx={{ flex: 1 }} />
        <Button variant="contained" color="gray" disableElevation onClick={onClose}>
          {t("close")}
        </Button>
      </>
    );
  }

  return (
    <PopUp open title={[t("ip_change_popup_title"), cameraTitle(camera)].filter((s) => s !== "").join(" – ")} onClose={onClose} width={800} height={mode === "input" ? 600 : 180} buttons={buttons}>
      {content}
    </PopUp>
  );
}

// After the change, or for a camera this dialog cannot change: what to do next.
function IpChangeOutcome({ mode, camera }: { mode: Exclude<IpChangeMode, "input">; camera: Camera }) {
  const { t } = useTranslation();
  return mode === "success" ? (
    <Typography data-testid="ip-change-success">{t("ip_change_success")}</Typography>
  ) : (
    <Box data-testid="ip-change-custom" sx={{ display: "flex", alignItems: "center", gap: 1, whiteSpace: "nowrap" }}>
      <Typography noWrap>{t("ip_change_custom_cam_vistaro")}</Typography>
      <OpenWebPageButton camera={camera} />
    </Box>
  );
}
