// The overview's cameras in the order the screen shows them: the table by
// its sort keys, the cards by interface group (when grouped) with favourites
// first.
import type { InterfaceConfig } from "../bridge/types";
import type { Camera } from "../camera/camera";
import { cardGroups } from "./filterState";
import { sortCameras, type SortKey } from "./tableSort";

export function shownOrder(
  displayed: Camera[],
  view: "card" | "table",
  group: boolean,
  interfaces: Record<string, InterfaceConfig> | null | undefined,
  sorting: SortKey[],
): Camera[] {
  if (view === "table") return sortCameras(displayed, sorting);
  return cardGroups(displayed, group, interfaces).flatMap((g) => g.cameras);
}
