// Everything the user configures: the log, the configuration file, the
// firewall rule, the network interfaces the search uses and the networks
// scanned beyond them.
import { useRef, useState, type ReactNode } from "react";
import { Box, Button, CircularProgress, Divider, Grid, IconButton, Switch, Tooltip, Typography } from "@mui/material";
import FolderOpenIcon from "@mui/icons-material/FolderOpen";
import { useTranslation } from "react-i18next";
import { logFailure, useBackend } from "../bridge/bridge";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { HintBox } from "../components/HintBox";
import { PopUp } from "../components/PopUp";
import { firewallStateKey, systemKey } from "../firewall/firewallText";
import { useFirewallStateProvider } from "../firewall/FirewallStateProvider";
import { useSettingsProvider } from "./SettingsProvider";
import { ExportListDialog } from "../listExport/ExportListDialog";
import { ImportDialog, useImportFlow } from "./ImportDialog";
import { RestartDialog } from "./RestartDialog";
import { ScanRangesSection } from "./ScanRangesSection";

// After the backend rebuilt its list it needs a moment before the settings
// carry the new interfaces.
export const INTERFACE_RELOAD_DELAY_MS = 1000;

export function SettingsDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const { settings, isLoading } = useSettingsProvider();
  // The store holds a record before the dialog can open; what the user waits
  // for in here is the rebuilt interface list.
  const [refreshing, setRefreshing] = useState(false);
  return (
    <PopUp open={open} id="settings-dialog" title={t("settings")} onClose={onClose} width={800}>
      {isLoading || refreshing ? (
        <Box sx={{ display: "flex", justifyContent: "center", mb: 2 }}>
          <CircularProgress size={28} color="inherit" aria-label={t("refresh_interface_list")} />
        </Box>
      ) : null}
      <GeneralSection />
      <FirewallSection />
      <InterfacesSection interfaces={settings.Interfaces} refreshing={refreshing} setRefreshing={setRefreshing} />
      <Section title={t("scan_section")}>
        <ScanRangesSection ranges={settings.ScanRanges ?? []} />
      </Section>
    </PopUp>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Box component="section" aria-label={title} sx={{ mb: 3 }}>
      <Divider textAlign="left" sx={{ mb: 1.5 }}>
        <Typography sx={{ fontWeight: "bold" }}>{title}</Typography>
      </Divider>
      {children}
    </Box>
  );
}

function Row({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <Box sx={{ display: "flex", alignItems: "center", minHeight: 44, gap: 1 }}>
      <Typography sx={{ flex: 1 }}>{label}</Typography>
      {children}
    </Box>
  );
}

function GeneralSection() {
  const { t } = useTranslation();
  const backend = useBackend();
  const { settings, logPath, enableDebugLog, exportSettings } = useSettingsProvider();
  const importFlow = useImportFlow();
  const [restartAsked, setRestartAsked] = useState(false);
  const [exportingList, setExportingList] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  return (
    <Section title={t("settings_general")}>
      <Row label={t("settings_debug_log_enabled")}>
        <Switch
          color="brelm"
          checked={settings.DebugLogEnabled}
          onChange={(e) => {
            enableDebugLog(e.target.checked);
            setRestartAsked(true);
          }}
          slotProps={{ input: { "aria-label": t("settings_debug_log_enabled") } }}
        />
        <Tooltip title={t("open_log_dir_tooltip", { path: logPath ?? "" })}>
          <IconButton
            aria-label={t("open_log_dir_tooltip", { path: logPath ?? "" })}
            onClick={() => void backend.openLog().catch(logFailure("Opening the log folder"))}
          >
            <FolderOpenIcon />
          </IconButton>
        </Tooltip>
      </Row>
      <Row label={t("settings_label")}>
        <Tooltip describeChild title={t("settings_export_tooltip")}>
          <Button variant="outlined" color="brelm" onClick={() => void exportSettings()}>
            {t("export")}
          </Button>
        </Tooltip>
        <Tooltip describeChild title={t("list_export_tooltip")}>
          <Button variant="outlined" color="brelm" onClick={() => setExportingList(true)}>
            {t("list_export_title")}
          </Button>
        </Tooltip>
        <Tooltip describeChild title={t("settings_import_tooltip")}>
          <Button variant="contained" color="brelm" disableElevation onClick={() => chooser.current?.click()}>
            {t("import")}
          </Button>
        </Tooltip>
        {/* The system's own file chooser, in a browser and in the window alike. */}
        <input
          ref={chooser}
          type="file"
          accept="application/json,.json"
          hidden
          data-testid="settings-import-file"
          onChange={(e) => {
            const file = e.target.files?.[0];
            // Choosing the same file again must fire again.
            e.target.value = "";
            if (file) void importFlow.choose(file);
          }}
        />
      </Row>
      <RestartDialog open={restartAsked} onClose={() => setRestartAsked(false)} />
      <ImportDialog flow={importFlow} />
      <ExportListDialog open={exportingList} onClose={() => setExportingList(false)} />
    </Section>
  );
}

function FirewallSection() {
  const { t } = useTranslation();
  const { settings, changeFirewallHint } = useSettingsProvider();
  const { fwState, setFirewall, deleteFirewall, system } = useFirewallStateProvider();
  const [confirmDelete, setConfirmDelete] = useState(false);
  return (
    <Section title={t("settings_firewall")}>
      <HintBox severity="info" sx={{ mb: 1 }}>
        {t(firewallStateKey(fwState.rule))}
      </HintBox>
      <Row label={t("settings_show_firewall_hint")}>
        <Switch
          color="brelm"
          checked={settings.ShowFirewallHint}
          onChange={(e) => changeFirewallHint(e.target.checked)}
          slotProps={{ input: { "aria-label": t("settings_show_firewall_hint") } }}
        />
      </Row>
      {fwState.rule !== "FW_NOT_SUPPORTED" ? (
        <Row label={t("settings_firewall_rule_label")}>
          <Tooltip describeChild title={t(systemKey("settings_delete_firewall_rule_button_tooltip", system))}>
            <Button variant="contained" color="red" disableElevation onClick={() => setConfirmDelete(true)}>
              {t("settings_delete_firewall_rule_button_text")}
            </Button>
          </Tooltip>
          <Tooltip describeChild title={t(systemKey("settings_set_firewall_rule_button_tooltip", system))}>
            <Button variant="contained" color="brelm" disableElevation onClick={setFirewall}>
              {t("settings_set_firewall_rule_button_text")}
            </Button>
          </Tooltip>
        </Row>
      ) : null}
      <ConfirmDialog
        open={confirmDelete}
        title={t("firewall_delete_popup_title")}
        text={t("firewall_delete_popup_text")}
        cancelTooltip={t("back_to_settings")}
        confirmLabel={t("delete")}
        confirmColour="red"
        confirmTooltip={t(systemKey("delete_title", system))}
        onCancel={() => setConfirmDelete(false)}
        onConfirm={() => {
          setConfirmDelete(false);
          deleteFirewall();
        }}
      />
    </Section>
  );
}

const COLUMNS = [
  { label: "interface_ip", tooltip: "interface_ip_tooltip", width: 4 },
  { label: "interface_portrange", tooltip: "interface_portrange_tooltip", width: 3 },
  { label: "interface_netmask", tooltip: "interface_netmask_tooltip", width: 3 },
  { label: "interface_ip_enabled", tooltip: "interface_ip_enabled", width: 2 },
] as const;

function InterfacesSection({
  interfaces,
  refreshing,
  setRefreshing,
}: {
  interfaces: ReturnType<typeof useSettingsProvider>["settings"]["Interfaces"];
  refreshing: boolean;
  setRefreshing: (refreshing: boolean) => void;
}) {
  const { t } = useTranslation();
  const backend = useBackend();
  const { updateInterface, reloadSettings } = useSettingsProvider();
  const refresh = () => {
    setRefreshing(true);
    backend
      .refreshInterfaceConfigs()
      .catch(logFailure("Refreshing the interfaces"))
      .then(() => new Promise((done) => setTimeout(done, INTERFACE_RELOAD_DELAY_MS)))
      .then(() => reloadSettings())
      .catch(logFailure("Reading the settings again"))
      .finally(() => setRefreshing(false));
  };
  const rows = Object.values(interfaces ?? {});
  return (
    <Section title={t("interfaces")}>
      <Typography sx={{ mb: 1.5 }}>{t("settings_interfaces_hint")}</Typography>
      <Grid container columnSpacing={1} sx={{ fontWeight: "bold", mb: 0.5 }}>
        {COLUMNS.map((c) => (
          <Grid key={c.label} size={c.width}>
            <Tooltip describeChild title={t(c.tooltip)} placement="top-start">
              <Typography component="span" sx={{ fontWeight: "bold" }}>
                {t(c.label)}
              </Typography>
            </Tooltip>
          </Grid>
        ))}
      </Grid>
      {rows.map((i) => (
        <Grid container columnSpacing={1} key={i.IP} data-interface={i.IP} sx={{ alignItems: "center" }}>
          <Grid size={4}>{`${i.IP}:${i.Port}`}</Grid>
          <Grid size={3}>{Array.isArray(i.PortRange) && i.PortRange.length >= 2 ? `${i.PortRange[0]} - ${i.PortRange[1]}` : ""}</Grid>
          <Grid size={3}>{i.Netmask}</Grid>
          <Grid size={2}>
            <Switch
              color="brelm"
              checked={i.Enabled}
              onChange={(e) => updateInterface({ ip: i.IP, enabled: e.target.checked })}
              slotProps={{ input: { "aria-label": `${t("interface_ip_enabled")} ${i.IP}` } }}
            />
          </Grid>
        </Grid>
      ))}
      <Box sx={{ display: "flex", justifyContent: "flex-end", mt: 1.5 }}>
        <Button variant="outlined" color="brelm" disabled={refreshing} onClick={refresh}>
          {t("refresh_interface_list")}
        </Button>
      </Box>
    </Section>
  );
}
