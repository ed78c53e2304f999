// What the user narrows the overview to, and the pure steps that apply it.
import type { InterfaceConfig } from "../bridge/types";
import type { Camera } from "../camera/camera";

export type SpecialKey = "favorites" | "custom";
export type StateKey = "warning" | "error" | "conflict";
export type ModelKey = "kyro" | "tesk" | "other";
export type FilterKey = SpecialKey | StateKey | ModelKey;
export type ViewMode = "card" | "table";

export interface FilterSelectState {
  filter: { special: SpecialKey[]; state: StateKey[]; filter_model: ModelKey[]; content: string };
  select: string[];
  interfaces: { group: boolean; list: string[] };
}

export const initialFilterSelectState: FilterSelectState = {
  filter: { special: [], state: [], filter_model: [], content: "" },
  select: [],
  interfaces: { group: false, list: [] },
};

// `conflicts`: the serial numbers in an address conflict (see addressConflicts).
export function filterCameras(
  cameras: Camera[],
  state: FilterSelectState,
  conflicts: ReadonlyMap<string, string> = new Map(),
): Camera[] {
  const { special, state: states, filter_model: models, content } = state.filter;
  const shownInterfaces = new Set(state.interfaces.list);
  const search = content.trim();
  return cameras.filter((c) => {
    if (c.interfaceIP !== "" && shownInterfaces.size > 0 && !shownInterfaces.has(c.interfaceIP)) return false;
    if (special.length > 0) {
      const fav = special.includes("favorites") && c.isFavorite();
      const custom = special.includes("custom") && c.isCustomCamera();
      if (!fav && !custom) return false;
    }
    if (states.length > 0) {
      const warning = states.includes("warning") && c.isWrongSubnet();
      const error = states.includes("error") && (c.isNotFound() || c.isErrorState());
      const conflict = states.includes("conflict") && conflicts.has(c.serialNumber);
      if (!warning && !error && !conflict) return false;
    }
    if (models.length > 0) {
      const match =
        (models.includes("kyro") && c.isKyro()) ||
        (models.includes("tesk") && c.isVelvoVavi()) ||
        (models.includes("other") && c.isOtherCamera());
      if (!match) return false;
    }
    if (search !== "") {
      return c.ip.includes(search) || c.serialNumber.includes(search) || c.name.includes(search) || c.location.includes(search);
    }
    return true;
  });
}

// A change of the filter, which empties the selection. An empty selection
// stays the same array: every drawn card redraws when the selection changes.
export function withFilter(s: FilterSelectState, filter: FilterSelectState["filter"]): FilterSelectState {
  return { ...s, select: s.select.length === 0 ? s.select : [], filter };
}

// Whether anything narrows the list by content (the empty hint's filter reason).
export function hasContentFilter(state: FilterSelectState): boolean {
  const f = state.filter;
  return f.special.length > 0 || f.state.length > 0 || f.filter_model.length > 0 || f.content !== "";
}

// Whether the filter button shows as active.
export function isFilterActive(state: FilterSelectState): boolean {
  return hasContentFilter(state) || state.interfaces.list.length > 0;
}

// The selection reduced to cameras still displayed and selectable; the same
// array when nothing changes.
export function pruneSelection(select: string[], displayed: Camera[]): string[] {
  if (select.length === 0) return select;
  const selectable = new Set(displayed.filter((c) => c.isSelectable()).map((c) => c.id));
  const kept = select.filter((id) => selectable.has(id));
  return kept.length === select.length ? select : kept;
}

export const CUSTOM_GROUP = "Custom";

// "Custom" first, then every configured interface in the settings' order;
// a camera whose interface is not configured goes to "Custom".
export function groupCamerasByInterface(
  interfaces: Record<string, InterfaceConfig> | null | undefined,
  cameras: Camera[],
): Map<string, Camera[]> {
  const groups = new Map<string, Camera[]>([[CUSTOM_GROUP, []]]);
  for (const key of Object.keys(interfaces ?? {})) if (key !== CUSTOM_GROUP) groups.set(key, []);
  for (const c of cameras) {
    const group = c.interfaceIP !== "" && groups.has(c.interfaceIP) && c.interfaceIP !== CUSTOM_GROUP ? c.interfaceIP : CUSTOM_GROUP;
    groups.get(group)!.push(c);
  }
  return groups;
}

// The cards as shown: one run per interface group (all in one without
// grouping), favourites first in each.
export function cardGroups(
  cameras: Camera[],
  group: boolean,
  interfaces: Record<string, InterfaceConfig> | null | undefined,
): { name: string | undefined; cameras: Camera[] }[] {
  if (!group) return [{ name: undefined, cameras: favouritesFirst(cameras) }];
  return [...groupCamerasByInterface(interfaces, cameras)]
    .filter(([, list]) => list.length > 0)
    .map(([name, list]) => ({ name, cameras: favouritesFirst(list) }));
}

// Favourites first; otherwise the order stays.
export function favouritesFirst(cameras: Camera[]): Camera[] {
  const favourites: Camera[] = [];
  const others: Camera[] = [];
  for (const c of cameras) (c.favorite ? favourites : others).push(c);
  return favourites.length === 0 || others.length === 0 ? cameras : [...favourites, ...others];
}

// The interface part of the filter menu: which interfaces can be picked, with
// how many cameras each found and how many of those are in the wrong subnet;
// which found nothing, which are switched off.
export function interfaceSummary(
  interfaces: Record<string, InterfaceConfig> | null | undefined,
  cameras: Camera[],
): { listed: { ip: string; count: number; wrongSubnet: number }[]; empty: string[]; deactivated: string[] } {
  const groups = groupCamerasByInterface(interfaces, cameras);
  const listed: { ip: string; count: number; wrongSubnet: number }[] = [];
  const empty: string[] = [];
  const deactivated: string[] = [];
  for (const [ip, config] of Object.entries(interfaces ?? {})) {
    if (!config.Enabled) {
      deactivated.push(ip);
      continue;
    }
    const found = groups.get(ip) ?? [];
    if (found.length === 0) empty.push(ip);
    else listed.push({ ip, count: found.length, wrongSubnet: found.filter((c) => c.isWrongSubnet()).length });
  }
  return { listed, empty, deactivated };
}
