// The two dialogs that stand over the whole page until the user answers:
// the start-up decision about the firewall rule, and the request to quit
// after the rule was changed.
import { Box, Button, Typography } from "@mui/material";
import { useTranslation } from "react-i18next";
import { logFailure, useBackend } from "../bridge/bridge";
import { LanguageMenu } from "../components/LanguageMenu";
import { HintBox } from "../components/HintBox";
import { PopUp } from "../components/PopUp";
import { useFirewallStateProvider } from "./FirewallStateProvider";
import { systemKey } from "./firewallText";

export function FirewallDecisionDialog() {
  const { t } = useTranslation();
  const { notSetFirewall, setFirewall, system } = useFirewallStateProvider();
  return (
    <PopUp
      open
      id="firewall-decision-dialog"
      blurBackdrop
      title={
        <Box sx={{ display: "flex", alignItems: "center" }}>
          <Box sx={{ flex: 1 }}>{t("dialog_firewall_set_firewall")}</Box>
          <Box className="velvo-popup-no-drag">
            <LanguageMenu buttonId="firewall-language-menu-button" />
          </Box>
        </Box>
      }
      buttons={
        <Box sx={{ display: "flex", width: "100%", justifyContent: "flex-end", gap: "30px" }}>
          <Button variant="outlined" color="brelm" sx={{ minWidth: 100 }} onClick={notSetFirewall}>
            {t("ignore_firewall")}
          </Button>
          <Button variant="contained" color="brelm" disableElevation sx={{ maxWidth: 300 }} onClick={setFirewall}>
            {t("set_firewall")}
          </Button>
        </Box>
      }
    >
      {/* The one text of two lines: kept apart, where others are joined into one. */}
      <Typography sx={{ whiteSpace: "pre-line", mb: 2 }}>{t("firewall_display_set_firewall_text", { postProcess: [] })}</Typography>
      <HintBox severity="info">{t(systemKey("firewall_display_set_firewall_text_hint", system))}</HintBox>
    </PopUp>
  );
}

// Final: stays until the program ends.
export function CloseAppDialog() {
  const { t } = useTranslation();
  const backend = useBackend();
  return (
    <PopUp
      open
      id="close-app-dialog"
      blurBackdrop
      title={t("dialog_firewall_close_app")}
      buttons={
        <>
          <Box sx={{ flex: 1 }} />
          <Button
            variant="contained"
            color="brelm"
            disableElevation
            onClick={() => void backend.closeApplication().catch(logFailure("Closing the program"))}
          >
            {t("close_application")}
          </Button>
        </>
      }
    >
      <Typography>{t("firewall_display_FW_WILL_BE_SET")}</Typography>
    </PopUp>
  );
}
