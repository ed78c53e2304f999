// The page's folders lean on each other in one direction only: a folder
// never reaches, through any chain of imports, back to itself. (Tests and
// their helpers are left out: they may reach anywhere.)
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const SRC = __dirname;

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === "test" ? [] : sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

// "camera/details/SingleCameraMenu.tsx" -> "camera"; files at the top are "src".
const folderOf = (path: string) => {
  const parts = relative(SRC, path).split(/[/\\]/);
  return parts.length > 1 ? parts[0]! : "src";
};

export function folderGraph(files: string[], read: (path: string) => string): Map<string, Set<string>> {
  const graph = new Map<string, Set<string>>();
  for (const file of files) {
    const from = folderOf(file);
    if (!graph.has(from)) graph.set(from, new Set());
    for (const m of read(file).matchAll(/(?:from|import)\s*\(?\s*"(\.[^"]+)"/g)) {
      const to = folderOf(resolve(dirname(file), m[1]!));
      if (to !== from) graph.get(from)!.add(to);
    }
  }
  return graph;
}

// Every cycle's folders, each cycle once (as the strongly connected parts of
// the graph with more than one folder).
export function cycles(graph: Map<string, Set<string>>): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const found: string[][] = [];
  const visit = (v: string) => {
    index.set(v, index.size);
    low.set(v, index.get(v)!);
    stack.push(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (stack.includes(w)) low.set(v, Math.min(low.get(v)!, index.get(w)!));
    }
    if (low.get(v) === index.get(v)) {
      const part: string[] = [];
      let w: string;
      do {
        w = stack.pop()!;
        part.push(w);
      } while (w !== v);
      if (part.length > 1) found.push(part.sort());
    }
  };
  for (const v of graph.keys()) if (!index.has(v)) visit(v);
  return found;
}

describe("folder imports", () => {
  it("finds a cycle through several folders, and none in a chain", () => {
    const g = (edges: [string, string][]) => {
      const graph = new Map<string, Set<string>>();
      for (const [a, b] of edges) {
        if (!graph.has(a)) graph.set(a, new Set());
        if (!graph.has(b)) graph.set(b, new Set());
        graph.get(a)!.add(b);
      }
      return graph;
    };
    expect(cycles(g([["app", "overview"], ["overview", "camera"], ["camera", "bridge"]]))).toEqual([]);
    expect(cycles(g([["app", "overview"], ["overview", "firewall"], ["firewall", "app"], ["overview", "bridge"]]))).toEqual([
      ["app", "firewall", "overview"],
    ]);
  });

  it("run one way only", () => {
    const graph = folderGraph(sources(SRC), (path) => readFileSync(path, "utf8"));
    expect(graph.size).toBeGreaterThan(10);
    expect(cycles(graph)).toEqual([]);
  });
});
