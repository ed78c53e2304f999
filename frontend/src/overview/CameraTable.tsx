// The table view: sortable columns (Shift adds a further key), rows coloured
// by state, and only the rows in view rendered.
import { memo, useMemo, type ReactNode, type RefObject } from "react";
import { Box, Checkbox, Tooltip } from "@mui/material";
import EditIcon from "@mui/icons-material/Edit";
import ArrowDownwardIcon from "@mui/icons-material/ArrowDownward";
import ArrowUpwardIcon from "@mui/icons-material/ArrowUpward";
import SwapVertIcon from "@mui/icons-material/SwapVert";
import { flexRender, getCoreRowModel, useReactTable, type ColumnDef, type Row, type SortingState, type Updater } from "@tanstack/react-table";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useTranslation } from "react-i18next";
import { stateBackground, type Camera } from "../camera/camera";
import type { CardActions } from "./CameraCards";
import { CameraAvatar, ConflictBadge, FavoriteButton, OpenWebPageButton, RemoveButton, StatusLabel, useSelectLabel } from "../camera/widgets";
import { focusRing, visuallyHidden } from "../theme";
import { sortCameras, TEXT_COLUMNS, type SortKey } from "./tableSort";
import type { TranslationKey } from "../i18n/i18n";

export const ROW_HEIGHT = 42;
const textColumns = new Set<string>(TEXT_COLUMNS);

// Columns, their header keys, widths and how they sort. The table keeps the
// sort keys and drives the headers; the rows are ordered by sortCameras.
// What each row's cells need beyond their camera.
interface RowMeta {
  actions: CardActions;
  selectLabel: (c: Camera) => string;
}

const sortable = (id: string, header: TranslationKey, size: number, sortDescFirst = false): ColumnDef<Camera> => ({
  id,
  header,
  size,
  sortDescFirst,
  // The table offers sorting only for columns with a value.
  accessorFn: (c) => (id === "status" ? c.connectionState : c[id as (typeof TEXT_COLUMNS)[number]]),
  cell: ({ row, table }) => cell(id, row.original, table.options.meta as RowMeta),
});

// The widths are the least each column gets: together with the display's
// side spacing and its scroll bar they fit a window 1,280 px wide; a wider
// window shares the rest out. Long texts end in an ellipsis.
// The icon columns' headers are read out only (their cells say what they are).
const iconColumn = (id: string, header: TranslationKey, size: number): ColumnDef<Camera> => ({
  id,
  header,
  size,
  enableSorting: false,
  meta: { hiddenHeader: true },
  cell: ({ row, table }) => cell(id, row.original, table.options.meta as RowMeta),
});

export const columns: ColumnDef<Camera>[] = [
  iconColumn("selected", "table_header_select", 40),
  sortable("status", "status", 80, true),
  iconColumn("favorite", "table_header_favorite", 44),
  iconColumn("image", "table_header_picture", 38),
  sortable("name", "camera_name", 120),
  sortable("location", "camera_location", 105),
  sortable("ip", "ip_address", 160),
  sortable("firmwareVersion", "camera_firmware", 100),
  sortable("deviceType", "camera_device_type", 80),
  sortable("model", "camera_device_model", 100),
  sortable("serialNumber", "camera_serial_number", 120),
  sortable("interfaceIP", "interface", 120),
  iconColumn("actions", "table_header_actions", 72),
];
// The camera display's spacing at either side (CameraDisplay).
export const DISPLAY_SIDE_SPACE = 20;

function cell(id: string, c: Camera, { actions, selectLabel }: RowMeta): ReactNode {
  switch (id) {
    case "selected":
      return c.isSelectable() ? (
        <Checkbox
          size="small"
          color="brelm"
          checked={actions.selected.has(c.id)}
          inputProps={{ "aria-label": selectLabel(c) }}
          onChange={(e) => actions.onSelect(c, e.target.checked)}
          sx={{ p: 0.5 }}
        />
      ) : null;
    case "status": {
      const others = actions.conflicts.get(c.serialNumber);
      return (
        <Box sx={{ display: "inline-flex", alignItems: "center", gap: 0.5 }}>
          <StatusLabel camera={c} iconOnly />
          {others !== undefined ? <ConflictBadge others={others} iconOnly /> : null}
        </Box>
      );
    }
    case "favorite":
      return <FavoriteButton camera={c} />;
    case "image":
      return <CameraAvatar camera={c} size="table" />;
    case "ip":
      return <AddressCell camera={c} onEditIp={actions.onEditIp} />;
    case "actions":
      return (
        <Box sx={{ display: "flex", justifyContent: "flex-end" }}>
          <OpenWebPageButton camera={c} />
          <RemoveButton camera={c} onRemove={actions.onRemove} />
        </Box>
      );
    default:
      return c[id as (typeof TEXT_COLUMNS)[number]];
  }
}

// An editable address opens the IP change dialog with a click anywhere in its cell.
function AddressCell({ camera, onEditIp }: { camera: Camera; onEditIp: (camera: Camera) => void }) {
  const { t } = useTranslation();
  const address = (
    <Box component="span" sx={{ display: "inline-block", minWidth: "13ch" }}>
      {camera.ip}
    </Box>
  );
  if (!camera.isIPEditable()) return address;
  return (
    <Tooltip title={t("ip_change_button_tooltip")}>
      <Box
        component="button"
        type="button"
        aria-label={`${t("ip_change_button_tooltip")} ${camera.ip || camera.serialNumber}`}
        onClick={() => onEditIp(camera)}
        sx={{ all: "unset", cursor: "pointer", display: "inline-flex", alignItems: "center", gap: 0.5, "&:focus-visible": focusRing }}
      >
        {address}
        <EditIcon sx={{ fontSize: 16, color: "#555" }} />
      </Box>
    </Tooltip>
  );
}

// Redrawn only when its camera, its selection, the actions or the language
// change (the cells read them from the table's meta, given here too).
const CameraRow = memo(
  function CameraRow({ row }: { row: Row<Camera>; selected: boolean; meta: RowMeta }) {
    const camera = row.original;
    return (
      <tr
        className={`tr-${camera.connectionState}`}
        data-testid="camera-row"
        data-ip={camera.ip}
        style={{ background: stateBackground[camera.connectionState] ?? "#ffffff" }}
      >
        {row.getVisibleCells().map((c) => (
          <td key={c.column.id} className={textColumns.has(c.column.id) ? undefined : "icon-cell"}>
            {flexRender(c.column.columnDef.cell, c.getContext())}
          </td>
        ))}
      </tr>
    );
  },
  (a, b) => a.selected === b.selected && a.meta === b.meta && a.row.original.equals(b.row.original),
);

// The sort keys live with the page's other view state (the list export
// writes the rows in the table's order).
export function CameraTable({
  cameras,
  scrollRef,
  actions,
  sorting,
  onSorting,
}: {
  cameras: Camera[];
  scrollRef: RefObject<HTMLDivElement | null>;
  actions: CardActions;
  sorting: SortKey[];
  onSorting: (keys: SortKey[]) => void;
}) {
  const { t } = useTranslation();
  const selectLabel = useSelectLabel();
  // The rows in the sort's order (its own, faster than the table's for
  // thousands of cameras). The table drives the headers and the cells of
  // the rows in view only: a row model of every camera, built again for
  // each list, would cost more than the drawing it serves.
  const rows = useMemo(() => sortCameras(cameras, sorting), [cameras, sorting]);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 8,
    initialRect: { width: 1200, height: 900 },
  });
  const items = virtualizer.getVirtualItems();
  const inView = useMemo(() => items.map((item) => rows[item.index]!), [items, rows]);
  const meta = useMemo<RowMeta>(() => ({ actions, selectLabel }), [actions, selectLabel]);
  const table = useReactTable({
    data: inView,
    columns,
    meta,
    getRowId: (camera, index) => camera.id || `row-${items[index]!.index}`,
    state: { sorting },
    onSortingChange: (update: Updater<SortingState>) => onSorting(typeof update === "function" ? update(sorting) : update),
    getCoreRowModel: getCoreRowModel(),
    manualSorting: true,
    isMultiSortEvent: (e) => (e as MouseEvent).shiftKey,
    enableSortingRemoval: true,
  });
  const tableRows = table.getRowModel().rows;
  const top = items[0]?.start ?? 0;
  const bottom = virtualizer.getTotalSize() - (items[items.length - 1]?.end ?? 0);

  return (
    <Box
      component="table"
      data-testid="camera-table"
      sx={{
        borderCollapse: "collapse",
        tableLayout: "fixed",
        width: "100%",
        minWidth: table.getTotalSize(),
        bgcolor: "#fff",
        "& th, & td": { px: 1, textAlign: "left", whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" },
        // Buttons are not text: no ellipsis in their cells.
        "& td.icon-cell": { px: 0.5, textOverflow: "clip" },
        "& td": { height: ROW_HEIGHT, borderBottom: "1px solid #e5e5e5", py: 0 },
        "& th": {
          position: "sticky",
          top: 0,
          zIndex: 1,
          bgcolor: "#fff",
          height: 44,
          px: 0.75,
          borderBottom: "2px solid #e5e5e5",
          fontWeight: 500,
        },
      }}
    >
      <colgroup>
        {table.getAllLeafColumns().map((c) => (
          <col key={c.id} style={{ width: c.getSize() }} />
        ))}
      </colgroup>
      <thead>
        {table.getHeaderGroups().map((group) => (
          <tr key={group.id}>
            {group.headers.map((header) => {
              const label = header.column.columnDef.header as TranslationKey;
              const sortable = header.column.getCanSort();
              const dir = header.column.getIsSorted();
              return (
                <th
                  key={header.id}
                  data-column={header.column.id}
                  aria-sort={dir === "asc" ? "ascending" : dir === "desc" ? "descending" : sortable ? "none" : undefined}
                  onClick={sortable ? header.column.getToggleSortingHandler() : undefined}
                  style={{ cursor: sortable ? "pointer" : undefined, userSelect: "none" }}
                >
                  <Box component="span" sx={{ display: "inline-flex", alignItems: "center", gap: 0.5, maxWidth: "100%" }}>
                    {(header.column.columnDef.meta as { hiddenHeader?: boolean } | undefined)?.hiddenHeader ? (
                      <Box component="span" sx={visuallyHidden}>
                        {t(label)}
                      </Box>
                    ) : (
                      // A long name ends in an ellipsis; the whole one is its title.
                      <Box component="span" title={t(label)} sx={{ overflow: "hidden", textOverflow: "ellipsis" }}>
                        {t(label)}
                      </Box>
                    )}
                    {sortable ? (
                      dir === "asc" ? (
                        <ArrowUpwardIcon fontSize="inherit" sx={{ flexShrink: 0 }} />
                      ) : dir === "desc" ? (
                        <ArrowDownwardIcon fontSize="inherit" sx={{ flexShrink: 0 }} />
                      ) : (
                        <SwapVertIcon fontSize="inherit" sx={{ color: "#9e9e9e", flexShrink: 0 }} />
                      )
                    ) : null}
                  </Box>
                </th>
              );
            })}
          </tr>
        ))}
      </thead>
      <tbody>
        {top > 0 ? (
          <tr style={{ height: top }}>
            <td colSpan={columns.length} style={{ height: top, border: 0, padding: 0 }} />
          </tr>
        ) : null}
        {tableRows.map((row) => (
          <CameraRow key={row.id} row={row} selected={actions.selected.has(row.original.id)} meta={meta} />
        ))}
        {bottom > 0 ? (
          <tr style={{ height: bottom }}>
            <td colSpan={columns.length} style={{ height: bottom, border: 0, padding: 0 }} />
          </tr>
        ) : null}
      </tbody>
    </Box>
  );
}
