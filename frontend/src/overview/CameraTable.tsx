// The table view: sortable columns (Shift adds a further key), rows coloured
// by state, and only the rows in view rendered.
import { useMemo, useState, type RefObject } from "react";
import { Box, Checkbox } from "@mui/material";
import ArrowDownwardIcon from "@mui/icons-material/ArrowDownward";
import ArrowUpwardIcon from "@mui/icons-material/ArrowUpward";
import SwapVertIcon from "@mui/icons-material/SwapVert";
import {
  flexRender,
  getCoreRowModel,
  getSortedRowModel,
  useReactTable,
  type ColumnDef,
  type SortingState,
} from "@tanstack/react-table";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useTranslation } from "react-i18next";
import { stateBackground, stateOrder, type Camera } from "../camera/camera";
import type { CardActions } from "./CameraCards";
import { CameraAvatar, FavoriteButton, OpenWebPageButton, RemoveButton, StatusLabel } from "./parts";

export const ROW_HEIGHT = 42;
const TEXT_COLUMNS = new Set(["name", "location", "ip", "firmwareVersion", "deviceType", "model", "serialNumber", "interfaceIP"]);

const textColumn = (id: keyof Camera & string, header: string, width: number): ColumnDef<Camera> => ({
  id,
  accessorFn: (c) => c[id] as string,
  header,
  size: width,
  sortingFn: "text",
  sortDescFirst: false,
  cell: (info) => info.getValue<string>(),
});

function columns(actions: CardActions): ColumnDef<Camera>[] {
  return [
    {
      id: "selected",
      header: "",
      size: 44,
      enableSorting: false,
      cell: ({ row }) =>
        row.original.isSelectable() ? (
          <Checkbox
            size="small"
            color="brelm"
            checked={actions.selected.has(row.original.id)}
            inputProps={{ "aria-label": `select ${row.original.ip}` }}
            onChange={(e) => actions.onSelect(row.original, e.target.checked)}
            sx={{ p: 0.5 }}
          />
        ) : null,
    },
    {
      id: "status",
      header: "status",
      size: 80,
      accessorFn: (c) => c.connectionState,
      sortDescFirst: true,
      sortingFn: (a, b) => (stateOrder[a.original.connectionState] ?? 5) - (stateOrder[b.original.connectionState] ?? 5),
      cell: ({ row }) => <StatusLabel camera={row.original} iconOnly />,
    },
    { id: "favorite", header: "", size: 46, enableSorting: false, cell: ({ row }) => <FavoriteButton camera={row.original} /> },
    { id: "image", header: "", size: 40, enableSorting: false, cell: ({ row }) => <CameraAvatar camera={row.original} size="table" /> },
    textColumn("name", "camera_name", 140),
    textColumn("location", "camera_location", 140),
    {
      ...textColumn("ip", "ip_address", 120),
      cell: (info) => <Box component="span" sx={{ display: "inline-block", minWidth: "13ch" }}>{info.getValue<string>()}</Box>,
    },
    textColumn("firmwareVersion", "camera_firmware", 145),
    textColumn("deviceType", "camera_device_type", 90),
    textColumn("model", "camera_device_model", 125),
    textColumn("serialNumber", "camera_serial_number", 130),
    textColumn("interfaceIP", "interface", 185),
    {
      id: "actions",
      header: "",
      size: 76,
      enableSorting: false,
      cell: ({ row }) => (
        <Box sx={{ display: "flex", justifyContent: "flex-end" }}>
          <OpenWebPageButton camera={row.original} />
          <RemoveButton camera={row.original} onRemove={actions.onRemove} />
        </Box>
      ),
    },
  ];
}

export function CameraTable({
  cameras,
  scrollRef,
  actions,
}: {
  cameras: Camera[];
  scrollRef: RefObject<HTMLDivElement | null>;
  actions: CardActions;
}) {
  const { t } = useTranslation();
  const [sorting, setSorting] = useState<SortingState>([]);
  const columnDefs = useMemo(() => columns(actions), [actions]);
  const table = useReactTable({
    data: cameras,
    columns: columnDefs,
    state: { sorting },
    onSortingChange: setSorting,
    getCoreRowModel: getCoreRowModel(),
    getSortedRowModel: getSortedRowModel(),
    getRowId: (c, i) => c.id || `row-${i}`,
    isMultiSortEvent: (e) => (e as MouseEvent).shiftKey,
    enableSortingRemoval: true,
  });
  const rows = table.getRowModel().rows;
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 8,
    initialRect: { width: 1200, height: 900 },
  });
  const items = virtualizer.getVirtualItems();
  const top = items[0]?.start ?? 0;
  const bottom = virtualizer.getTotalSize() - (items[items.length - 1]?.end ?? 0);
  const totalWidth = table.getTotalSize();

  return (
    <Box
      component="table"
      data-testid="camera-table"
      sx={{
        borderCollapse: "collapse",
        tableLayout: "fixed",
        width: "100%",
        minWidth: totalWidth,
        bgcolor: "#fff",
        "& th, & td": { px: 1, textAlign: "left", whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" },
        // Buttons are not text: no ellipsis in their cells.
        "& td.icon-cell": { px: 0.5, textOverflow: "clip" },
        "& td": { height: ROW_HEIGHT, borderBottom: "1px solid #e5e5e5", py: 0 },
        "& th": { position: "sticky", top: 0, zIndex: 1, bgcolor: "#fff", height: 44, borderBottom: "2px solid #e5e5e5", fontWeight: 500 },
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
              const label = header.column.columnDef.header as string;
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
                  <Box component="span" sx={{ display: "inline-flex", alignItems: "center", gap: 0.5 }}>
                    {label ? t(label) : null}
                    {sortable ? (
                      dir === "asc" ? (
                        <ArrowUpwardIcon fontSize="inherit" />
                      ) : dir === "desc" ? (
                        <ArrowDownwardIcon fontSize="inherit" />
                      ) : (
                        <SwapVertIcon fontSize="inherit" sx={{ color: "#9e9e9e" }} />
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
            <td colSpan={columnDefs.length} style={{ height: top, border: 0, padding: 0 }} />
          </tr>
        ) : null}
        {items.map((item) => {
          const row = rows[item.index]!;
          const c = row.original;
          return (
            <tr
              key={row.id}
              className={`tr-${c.connectionState}`}
              data-testid="camera-row"
              data-ip={c.ip}
              style={{ background: stateBackground[c.connectionState] ?? "#ffffff" }}
            >
              {row.getVisibleCells().map((cell) => (
                <td key={cell.id} className={TEXT_COLUMNS.has(cell.column.id) ? undefined : "icon-cell"}>
                  {flexRender(cell.column.columnDef.cell, cell.getContext())}
                </td>
              ))}
            </tr>
          );
        })}
        {bottom > 0 ? (
          <tr style={{ height: bottom }}>
            <td colSpan={columnDefs.length} style={{ height: bottom, border: 0, padding: 0 }} />
          </tr>
        ) : null}
      </tbody>
    </Box>
  );
}
