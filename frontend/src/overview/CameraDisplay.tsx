import type { RefObject } from "react";
import { Box } from "@mui/material";
import { useTranslation } from "react-i18next";
import type { SettingsRecord } from "../bridge/types";
import type { Camera } from "../camera/camera";
import { HintBox } from "../components/HintBox";
import { CameraCards, type CardActions } from "./CameraCards";
import { CameraTable, DISPLAY_SIDE_SPACE } from "./CameraTable";
import { hasContentFilter, type FilterSelectState } from "./filterState";
import type { SortKey } from "./tableSort";
import type { TranslationKey } from "../i18n/i18n";

export function emptyDisplayReasons(
  state: FilterSelectState,
  settings: Pick<SettingsRecord, "Interfaces">,
  firewallRule: string,
): TranslationKey[] {
  const reasons: TranslationKey[] = [];
  if (hasContentFilter(state)) reasons.push("camera_display_empty_filter");
  if (Object.values(settings.Interfaces ?? {}).some((i) => !i.Enabled)) reasons.push("camera_display_empty_interface_deactivated");
  if (state.interfaces.list.length > 0) reasons.push("camera_display_empty_interface_filtered");
  if (firewallRule === "FW_NOT_SET") reasons.push("camera_display_empty_no_firewall");
  if (firewallRule === "FW_NOT_SUPPORTED") reasons.push("camera_display_empty_not_support_firewall");
  reasons.push("camera_display_empty_general");
  return reasons;
}

export function CameraDisplay({
  scrollRef,
  isLoading,
  isError,
  displayed,
  view,
  state,
  settings,
  firewallRule,
  actions,
  sorting,
  onSorting,
  onClickOutside,
}: {
  scrollRef: RefObject<HTMLDivElement | null>;
  isLoading: boolean;
  isError: boolean;
  displayed: Camera[];
  view: "card" | "table";
  state: FilterSelectState;
  settings: SettingsRecord;
  firewallRule: string;
  actions: CardActions;
  sorting: SortKey[];
  onSorting: (keys: SortKey[]) => void;
  onClickOutside?: () => void;
}) {
  const { t } = useTranslation();
  let content;
  if (isLoading) {
    content = <HintBox severity="info">{t("camera_display_loading")}</HintBox>;
  } else if (isError) {
    content = <HintBox severity="error">{t("camera_display_error")}</HintBox>;
  } else if (displayed.length === 0) {
    content = (
      <HintBox severity="info">
        <Box data-testid="empty-display-hint">
          {t("camera_display_empty_main_text")}
          <Box component="ul" sx={{ m: 0, mt: 0.5, pl: 3 }}>
            {emptyDisplayReasons(state, settings, firewallRule).map((key) => (
              <li key={key} data-reason={key}>
                {t(key)}
              </li>
            ))}
          </Box>
        </Box>
      </HintBox>
    );
  } else if (view === "table") {
    content = <CameraTable cameras={displayed} scrollRef={scrollRef} actions={actions} sorting={sorting} onSorting={onSorting} />;
  } else {
    content = (
      <CameraCards
        cameras={displayed}
        group={state.interfaces.group}
        interfaces={settings.Interfaces}
        scrollRef={scrollRef}
        actions={actions}
      />
    );
  }
  return (
    <Box
      ref={scrollRef}
      data-testid="camera-display"
      onClick={onClickOutside}
      sx={{
        height: `calc(100vh - ${settings.ShowFirewallHint ? 190 : 140}px)`,
        overflow: "auto",
        px: `${DISPLAY_SIDE_SPACE}px`,
      }}
    >
      {content}
    </Box>
  );
}
