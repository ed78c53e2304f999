import { describe, expect, it } from "vitest";
import { Camera } from "../camera/camera";
import { sortCameras } from "./tableSort";

const cam = (id: string, state: string, name: string, ip = "10.0.0.1") =>
  new Camera(id, id, "1", ip, "255.255.255.0", "TKL", "Cam", name, "", false, false, state, "10.0.0.1");

const list = [
  cam("1", "RUNTIME", "beta"),
  cam("2", "ERROR", "Alpha"),
  cam("3", "SERVICE", "alpha"),
  cam("4", "NOT_FOUND", "gamma"),
  cam("5", "WRONG_SUBNET", "beta"),
  cam("6", "RUNTIME", "alpha"),
];
const ids = (cs: Camera[]) => cs.map((c) => c.id).join("");

describe("table order", () => {
  it.each([
    ["unsorted keeps the list", [], "123456"],
    ["status descending: RUNTIME first, equal rows in list order", [{ id: "status", desc: true }], "163542"],
    ["status ascending", [{ id: "status", desc: false }], "245316"],
    ["name ascending ignores case, ties keep the list order", [{ id: "name", desc: false }], "236154"],
    ["name descending", [{ id: "name", desc: true }], "415236"],
    ["status, then name", [{ id: "status", desc: true }, { id: "name", desc: false }], "613542"],
  ])("%s", (_, keys, expected) => {
    expect(ids(sortCameras(list, keys))).toBe(expected);
  });
});
