// The IP change dialog's form: DHCP or an address, mask and gateway, the
// interface the camera is reached through, and the camera's password. The
// dialog holds the values; Enter in any field sends.
import type { ReactNode } from "react";
import { Box, Divider, Switch, Tooltip, Typography } from "@mui/material";
import InfoOutlinedIcon from "@mui/icons-material/InfoOutlined";
import { useTranslation } from "react-i18next";
import type { InterfaceConfig } from "../bridge/types";
import type { TranslationKey } from "../i18n/i18n";
import { IpAddressInput, PasswordInput, ReadOnlyField, submitOnEnter } from "./inputs";

function Row({ label, info, children }: { label: string; info?: string; children: ReactNode }) {
  return (
    <Box sx={{ display: "flex", alignItems: "flex-start", minHeight: 48, gap: 2 }}>
      <Box sx={{ width: 360, flexShrink: 0, display: "flex", alignItems: "center", gap: 0.5, pt: 1 }}>
        <Typography>{label}</Typography>
        {info ? (
          <Tooltip title={info}>
            <InfoOutlinedIcon fontSize="small" sx={{ color: "#555" }} aria-label={info} />
          </Tooltip>
        ) : null}
      </Box>
      <Box>{children}</Box>
    </Box>
  );
}

function Section({ title }: { title: string }) {
  return (
    <Divider textAlign="left" sx={{ my: 1, fontWeight: "bold", color: "#333" }}>
      {title}
    </Divider>
  );
}

export function IpChangeForm({
  useDHCP,
  onUseDHCP,
  address,
  onAddress,
  mask,
  onMask,
  gateway,
  onGateway,
  onPassword,
  passwordHint,
  wrongSubnet,
  gatewayIssue,
  matchedInterface,
  onSubmit,
}: {
  useDHCP: boolean;
  onUseDHCP: (on: boolean) => void;
  address: string;
  onAddress: (text: string) => void;
  mask: string;
  onMask: (text: string) => void;
  gateway: string;
  onGateway: (text: string) => void;
  onPassword: (text: string) => void;
  passwordHint: string;
  wrongSubnet: boolean;
  gatewayIssue: TranslationKey | undefined;
  matchedInterface: InterfaceConfig | undefined;
  onSubmit: () => void;
}) {
  const { t } = useTranslation();
  return (
    <Box data-testid="ip-change-input" onKeyDown={submitOnEnter(onSubmit)}>
      <Section title={t("camera")} />
      <Row label={t("ip_change_use_dhcp")} info={t("ip_change_use_dhcp_info")}>
        <Switch
          color="brelm"
          checked={useDHCP}
          onChange={(e) => onUseDHCP(e.target.checked)}
          slotProps={{ input: { "aria-label": t("ip_change_use_dhcp") } }}
        />
      </Row>
      {useDHCP ? null : (
        <>
          <Row label={t("camera_new_ip")}>
            <IpAddressInput
              value={address}
              onChange={onAddress}
              warning={wrongSubnet ? "cam_is_in_wrong_subnet" : undefined}
              ariaLabel={t("camera_new_ip")}
            />
          </Row>
          <Row label={t("netmask")} info={t("camera_netmask_default")}>
            <IpAddressInput value={mask} onChange={onMask} hideLabel ariaLabel={t("netmask")} />
          </Row>
          <Row label={t("ip_change_gateway")}>
            <IpAddressInput
              value={gateway}
              onChange={onGateway}
              hideLabel
              warning={gatewayIssue === "ip_change_gateway_outside_subnet" ? gatewayIssue : undefined}
              hint="ip_change_gateway_hint"
              ariaLabel={t("ip_change_gateway")}
            />
          </Row>
          <Section title={t("interfaces")} />
          <Row label={t("camera_new_ip_interface")}>
            <ReadOnlyField value={matchedInterface?.IP ?? ""} ariaLabel={t("interfaces") + " " + t("camera_new_ip_interface")} />
          </Row>
          <Row label={t("camera_new_ip_interface_netmask")}>
            <ReadOnlyField
              value={matchedInterface?.Netmask ?? ""}
              ariaLabel={t("interfaces") + " " + t("camera_new_ip_interface_netmask")}
            />
          </Row>
        </>
      )}
      <Section title={t("authentication")} />
      <Row label={t("camera_password")}>
        <PasswordInput onChange={onPassword} hint={passwordHint} ariaLabel={t("camera_password")} />
      </Row>
    </Box>
  );
}
