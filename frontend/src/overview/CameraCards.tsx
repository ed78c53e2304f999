// The card grid, grouped by interface when asked. Only the rows in view are
// rendered: thousands of cameras cost no more than a screenful.
import { memo, useEffect, useMemo, type RefObject } from "react";
import { Box, Checkbox, Typography, Tooltip } from "@mui/material";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useResizeDetector } from "react-resize-detector";
import { useTranslation } from "react-i18next";
import type { InterfaceConfig } from "../bridge/types";
import { stateBackground, type Camera } from "../camera/camera";
import { ACCENT } from "../theme";
import { PANEL_SPACE, useDetailsPanelLayout } from "../camera/details/SingleCameraMenu";
import { cardGroups, CUSTOM_GROUP } from "./filterState";
import { CameraAvatar, ConflictBadge, FavoriteButton, OpenWebPageButton, RemoveButton, StatusLabel, useSelectLabel } from "../camera/widgets";

export const CARD_HEIGHT = 265;
export const CARD_MIN_WIDTH = 150;
export const GRID_GAP = 10;
const TITLE_HEIGHT = 44;

type Row = { kind: "title"; group: string } | { kind: "cards"; cameras: Camera[] };

// `panelSpace`: what the details panel keeps free at the right.
export function cardColumns(width: number, panelSpace: number = PANEL_SPACE): number {
  return Math.max(1, Math.floor((width - panelSpace + GRID_GAP) / (CARD_MIN_WIDTH + GRID_GAP)));
}

export function cardRows(
  cameras: Camera[],
  group: boolean,
  interfaces: Record<string, InterfaceConfig> | null | undefined,
  columns: number,
): Row[] {
  const rows: Row[] = [];
  for (const { name, cameras: list } of cardGroups(cameras, group, interfaces)) {
    if (name !== undefined) rows.push({ kind: "title", group: name });
    for (let i = 0; i < list.length; i += columns) rows.push({ kind: "cards", cameras: list.slice(i, i + columns) });
  }
  return rows;
}

// The moment the first camera card was painted, as a User Timing mark
// ("first-camera-card") for the start-up benchmark: the start of the frame
// after the one that painted the first render with a card.
let firstCardMarked = false;
function markFirstCard() {
  if (firstCardMarked) return;
  firstCardMarked = true;
  requestAnimationFrame(() => requestAnimationFrame(() => performance.mark("first-camera-card")));
}

export interface CardActions {
  selected: ReadonlySet<string>;
  onSelect(camera: Camera, checked: boolean): void;
  onRemove(camera: Camera): void;
  onOpenWebPage(camera: Camera): void;
  // From the keyboard the focus follows into the details panel.
  onOpenDetails(camera: Camera, fromKeyboard?: boolean): void;
  onEditIp(camera: Camera): void;
  // The camera whose details panel is open (card view).
  detailsId: string | undefined;
  // Serial numbers in an address conflict, with the other cameras' names.
  conflicts: ReadonlyMap<string, string>;
}

export function CameraCards({
  cameras,
  group,
  interfaces,
  scrollRef,
  actions,
}: {
  cameras: Camera[];
  group: boolean;
  interfaces: Record<string, InterfaceConfig> | null | undefined;
  scrollRef: RefObject<HTMLDivElement | null>;
  actions: CardActions;
}) {
  const { t } = useTranslation();
  const { width, ref } = useResizeDetector<HTMLDivElement>({ handleHeight: false });
  const available = width ?? scrollRef.current?.clientWidth ?? 1200;
  const panelSpace = useDetailsPanelLayout(actions.detailsId !== undefined)?.space ?? 0;
  const columns = cardColumns(available, panelSpace);
  const rows = useMemo(() => cardRows(cameras, group, interfaces, columns), [cameras, group, interfaces, columns]);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: (i) => (rows[i]?.kind === "title" ? TITLE_HEIGHT : CARD_HEIGHT + GRID_GAP),
    overscan: 4,
    initialRect: { width: 1200, height: 900 },
  });
  const gridWidth = Math.max(CARD_MIN_WIDTH, available - panelSpace);
  const cardWidth = (gridWidth - (columns - 1) * GRID_GAP) / columns;
  const drawn = cameras.length > 0;
  useEffect(() => {
    if (drawn) markFirstCard();
  }, [drawn]);
  const place = (x: number, y: number, width: number) =>
    ({ position: "absolute", top: 0, left: 0, width, transform: `translate(${x}px, ${y}px)` }) as const;

  // Every drawn card is a child of the grid itself, keyed by its camera: a
  // camera that moves (to another row, when the search or a list update
  // changes what comes before it) keeps its card, which only moves.
  const keys = new Set<string>();
  const children = virtualizer.getVirtualItems().flatMap((item) => {
    const row = rows[item.index]!;
    if (row.kind === "title") {
      return (
        <Typography
          key={`group ${row.group}`}
          component="h2"
          style={place(0, item.start, gridWidth)}
          sx={{ fontWeight: "bold", textAlign: "center", height: TITLE_HEIGHT, lineHeight: `${TITLE_HEIGHT}px`, fontSize: "1rem" }}
        >
          {row.group === CUSTOM_GROUP ? t("interface_custom_manual") : `${t("interface")}: ${row.group}`}
        </Typography>
      );
    }
    return row.cameras.map((c, column) => {
      let key = c.id || c.ip;
      while (keys.has(key)) key += "'";
      keys.add(key);
      return (
        <div key={key} style={place(column * (cardWidth + GRID_GAP), item.start, cardWidth)}>
          <CameraCard
            camera={c}
            selected={actions.selected.has(c.id)}
            shown={actions.detailsId !== undefined && actions.detailsId === c.id}
            conflict={actions.conflicts.get(c.serialNumber)}
            actions={actions}
          />
        </div>
      );
    });
  });

  return (
    <Box ref={ref} sx={{ width: "100%" }}>
      <Box sx={{ position: "relative", height: virtualizer.getTotalSize(), width: "100%" }} data-testid="card-grid">
        {children}
      </Box>
    </Box>
  );
}

export const CameraCard = memo(
  function CameraCard({
  camera,
  selected,
  shown,
  conflict,
  actions,
}: {
  camera: Camera;
  selected: boolean;
  shown: boolean;
  conflict: string | undefined;
  actions: CardActions;
}) {
  const selectLabel = useSelectLabel();
  const background = stateBackground[camera.connectionState] ?? "#ffffff";
  const secondLine = camera.ip || camera.serialNumber || "\u200b";
  return (
    <Box
      className={`camera-card camera-color-${camera.connectionState}`}
      data-testid="camera-card"
      data-ip={camera.ip}
      data-details={shown ? "shown" : undefined}
      // A stop on the keyboard's way: Enter or Space on the card itself (not
      // on one of its buttons) opens its details, as a click does.
      tabIndex={0}
      role="group"
      aria-label={[camera.name, camera.ip || camera.serialNumber].filter((s) => s !== "").join(" ")}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
        e.preventDefault();
        actions.onOpenDetails(camera, true);
      }}
      onClick={(e) => {
        e.stopPropagation();
        actions.onOpenDetails(camera);
      }}
      onDoubleClick={() => {
        if (camera.isVistaroAvailable()) actions.onOpenWebPage(camera);
      }}
      sx={{
        height: CARD_HEIGHT,
        minWidth: CARD_MIN_WIDTH,
        bgcolor: background,
        color: "#000",
        border: shown ? `2px solid ${ACCENT}` : "1px solid #e5e5e5",
        cursor: "pointer",
        display: "flex",
        flexDirection: "column",
        px: 1,
        py: 0.5,
        boxSizing: "border-box",
        "&:focus-visible": { outline: "3px solid #006b75", outlineOffset: 2 },
      }}
    >
      <Box sx={{ display: "flex", alignItems: "center", height: 34 }}>
        {camera.isSelectable() ? (
          <Checkbox
            size="small"
            color="brelm"
            checked={selected}
            inputProps={{ "aria-label": selectLabel(camera) }}
            onClick={(e) => e.stopPropagation()}
            onChange={(e) => actions.onSelect(camera, e.target.checked)}
            sx={{ p: 0.5 }}
          />
        ) : null}
        {conflict !== undefined ? <ConflictBadge others={conflict} /> : null}
        <Box sx={{ flex: 1 }} />
        <RemoveButton camera={camera} onRemove={actions.onRemove} />
        <FavoriteButton camera={camera} />
      </Box>
      <CameraAvatar camera={camera} size="card" />
      <Tooltip describeChild title={camera.name}>
        <Typography noWrap sx={{ fontWeight: 500, mt: 1 }} data-testid="camera-name">
          {camera.name}
        </Typography>
      </Tooltip>
      <Typography noWrap sx={{ color: "#333" }}>
        {secondLine}
      </Typography>
      <Box sx={{ flex: 1 }} />
      <Box sx={{ display: "flex", alignItems: "center", height: 34 }}>
        <StatusLabel camera={camera} />
        <Box sx={{ flex: 1 }} />
        <OpenWebPageButton camera={camera} />
      </Box>
    </Box>
  );
  },
  (a, b) =>
    a.selected === b.selected &&
    a.shown === b.shown &&
    a.conflict === b.conflict &&
    a.actions === b.actions &&
    a.camera.equals(b.camera),
);
