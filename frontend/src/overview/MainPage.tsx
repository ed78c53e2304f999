// The one screen: the function bar, then the camera display as cards or table.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Box } from "@mui/material";
import { logFailure, useBackend } from "../bridge/bridge";
import type { Camera } from "../camera/camera";
import { addressConflicts, sameOrNext } from "../camera/conflicts";
import { startPositionWatch } from "../bridge/windowReport";
import { useCameraDataProvider } from "../camera/CameraDataProvider";
import { useFirewallStateProvider } from "../firewall/FirewallStateProvider";
import { useSettingChange, useSettingsProvider } from "../settings/SettingsProvider";
import { FirewallHint } from "../firewall/FirewallHint";
import { CameraDisplay } from "./CameraDisplay";
import type { CardActions } from "./CameraCards";
import { filterCameras, initialFilterSelectState, pruneSelection, type FilterSelectState, type ViewMode } from "./filterState";
import { MainFunctionBar } from "./MainFunctionBar";
import { RemoveCameraDialog, RemoveCamerasDialog } from "./RemoveDialogs";
import { AddCameraAssistant } from "../addCamera/AddCameraAssistant";
import { SingleCameraMenu, useDetailsPanelLayout } from "../camera/details/SingleCameraMenu";
import { IpChangeDialog } from "../ipChange/IpChangeDialog";
import { BatchAddressDialog } from "../batchAddress/BatchAddressDialog";
import { ExportListDialog } from "../listExport/ExportListDialog";
import { useRegisterShownCameras } from "../listExport/shownCameras";
import { shownOrder } from "./shownOrder";
import type { SortKey } from "./tableSort";

export function MainPage() {
  const backend = useBackend();
  const { settings, changeFirewallHint } = useSettingsProvider();
  const { cameras, isLoading, isError, updateTime, removeCameraList } = useCameraDataProvider();
  const { fwState } = useFirewallStateProvider();

  const [state, setState] = useState<FilterSelectState>(initialFilterSelectState);
  const [view, setViewState] = useState<string>(() => settings.View);
  const [removing, setRemoving] = useState<Camera | null>(null);
  const [removingSelected, setRemovingSelected] = useState(false);
  // By id: each list update shows the same camera's new record.
  const [detailsId, setDetailsId] = useState<string | undefined>(undefined);
  const [ipChangeTarget, setIpChangeTarget] = useState<Camera | null>(null);
  const [adding, setAdding] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [assigning, setAssigning] = useState<Camera[] | null>(null);
  const [sorting, setSorting] = useState<SortKey[]>([]);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const panelRef = useRef<HTMLDivElement | null>(null);

  useEffect(() => startPositionWatch(backend), [backend]);

  // The same map while no conflict changes, so the drawn cards stay as they are.
  const conflictsRef = useRef<Map<string, string>>(new Map());
  const conflicts = useMemo(() => (conflictsRef.current = sameOrNext(conflictsRef.current, addressConflicts(cameras))), [cameras]);
  const displayed = useMemo(() => filterCameras(cameras, state, conflicts), [cameras, state, conflicts]);

  // The selection holds only cameras still displayed and selectable.
  useEffect(() => {
    setState((s) => {
      const select = pruneSelection(s.select, displayed);
      return select === s.select ? s : { ...s, select };
    });
  }, [displayed]);

  const selected = useMemo(() => new Set(state.select), [state.select]);
  const actions = useMemo<CardActions>(
    () => ({
      selected,
      onSelect: (camera, checked) =>
        setState((s) => ({
          ...s,
          select: checked ? [...s.select.filter((id) => id !== camera.id), camera.id] : s.select.filter((id) => id !== camera.id),
        })),
      onRemove: (camera) => setRemoving(camera),
      onOpenWebPage: (camera) => void backend.openBrowser(camera.ip).catch(logFailure("Opening the camera's web page")),
      onOpenDetails: (camera, fromKeyboard) => {
        setDetailsId(camera.id);
        if (fromKeyboard) panelRef.current?.focus();
      },
      onEditIp: (camera) => setIpChangeTarget(camera),
      detailsId,
      conflicts,
    }),
    [selected, backend, detailsId, conflicts],
  );

  const storeView = useSettingChange("Storing the view", (next: ViewMode) => backend.setView(next), (s, next) => ({ ...s, View: next }));
  const changeView = useCallback(
    (next: ViewMode) => {
      setViewState(next);
      storeView(next);
    },
    [storeView],
  );

  const cardView = view !== "table";
  // Beside the cards only: not over the loading, error or empty hints.
  const showPanel = cardView && !isLoading && !isError && !!settings.Interfaces && displayed.length > 0;
  const detailsCamera = detailsId === undefined ? undefined : displayed.find((c) => c.id === detailsId);
  const panel = useDetailsPanelLayout(detailsId !== undefined);

  const shown = useCallback(
    () => shownOrder(displayed, cardView ? "card" : "table", state.interfaces.group, settings.Interfaces, sorting),
    [displayed, cardView, state.interfaces.group, settings.Interfaces, sorting],
  );
  useRegisterShownCameras(shown);

  const selectedCameras = useMemo(() => displayed.filter((c) => selected.has(c.id)), [displayed, selected]);
  const removable = useMemo(() => selectedCameras.filter((c) => c.isDeletable()), [selectedCameras]);
  const editable = useMemo(() => selectedCameras.filter((c) => c.isIPEditable()), [selectedCameras]);
  const listAddresses = useMemo(() => cameras.map((c) => c.ip), [cameras]);

  return (
    <Box>
      <MainFunctionBar
        state={state}
        setState={setState}
        cameras={cameras}
        displayed={displayed}
        interfaces={settings.Interfaces}
        view={view}
        onView={changeView}
        updateTime={updateTime}
        onRemoveSelected={removable.length > 0 ? () => setRemovingSelected(true) : undefined}
        // The batch works on the cameras as they were when it was opened.
        onAssignAddresses={editable.length > 0 ? () => setAssigning(editable) : undefined}
        onAddCamera={() => setAdding(true)}
        onExportList={() => setExporting(true)}
      />
      <FirewallHint show={settings.ShowFirewallHint} onClose={() => changeFirewallHint(false)} />
      <CameraDisplay
        scrollRef={scrollRef}
        isLoading={isLoading || !settings.Interfaces}
        isError={isError}
        displayed={displayed}
        view={view === "table" ? "table" : "card"}
        state={state}
        settings={settings}
        firewallRule={fwState.rule}
        actions={actions}
        sorting={sorting}
        onSorting={setSorting}
        onClickOutside={() => {
          if (ipChangeTarget === null) setDetailsId(undefined);
        }}
      />
      {showPanel && panel ? (
        <SingleCameraMenu
          width={panel.width}
          camera={detailsCamera}
          conflict={detailsCamera ? conflicts.get(detailsCamera.serialNumber) : undefined}
          firewallHint={settings.ShowFirewallHint}
          onEditIp={(camera) => setIpChangeTarget(camera)}
          panelRef={panelRef}
        />
      ) : null}
      {ipChangeTarget ? <IpChangeDialog key={ipChangeTarget.id} camera={ipChangeTarget} onClose={() => setIpChangeTarget(null)} /> : null}
      {assigning ? <BatchAddressDialog cameras={assigning} listAddresses={listAddresses} onClose={() => setAssigning(null)} /> : null}
      {adding ? <AddCameraAssistant onClose={() => setAdding(false)} /> : null}
      <ExportListDialog open={exporting} onClose={() => setExporting(false)} />
      <RemoveCameraDialog
        camera={removing}
        onClose={() => setRemoving(null)}
        onRemove={(camera) => {
          removeCameraList([camera.ip]);
          setRemoving(null);
        }}
      />
      <RemoveCamerasDialog
        open={removingSelected}
        cameras={removable}
        onClose={() => setRemovingSelected(false)}
        onRemove={(ips) => {
          removeCameraList(ips);
          setState((s) => ({ ...s, select: [] }));
          setRemovingSelected(false);
        }}
      />
    </Box>
  );
}
