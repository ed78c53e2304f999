// What the overview says about the firewall, between the function bar and
// the camera display: a dialog while a decision or a restart is due, else
// the state as a hint the user may close.
import { Box } from "@mui/material";
import { useTranslation } from "react-i18next";
import { HintBox } from "../components/HintBox";
import { useFirewallStateProvider } from "./FirewallStateProvider";
import { CloseAppDialog, FirewallDecisionDialog } from "./FirewallDialogs";
import { firewallStateKey } from "./firewallText";

// `show`: the settings' ShowFirewallHint; `onClose` turns it off.
export function FirewallHint({ show, onClose }: { show: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const { fwState } = useFirewallStateProvider();
  if (fwState.rule === "FW_CLOSE_APP") return <CloseAppDialog />;
  if (fwState.flag === "FW_NOT_DECIDED" && fwState.rule !== "FW_NOT_SUPPORTED") return <FirewallDecisionDialog />;
  if (!show) return null;
  return (
    <Box id="firewall-hint" sx={{ position: "sticky", top: 80, zIndex: 2, bgcolor: "#f8f8f8", px: "20px", pb: 1 }}>
      <HintBox severity="info" onClose={onClose} closeLabel={t("button_close")}>
        {t(firewallStateKey(fwState.rule))}
      </HintBox>
    </Box>
  );
}
