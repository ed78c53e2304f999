// The theme as the controls wear it: readable colours, the keyboard's ring on
// every kind of control, and switches in the accent colour when on.
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Button, Checkbox, IconButton, MenuItem, MenuList, Switch } from "@mui/material";
import { ThemeProvider } from "@mui/material/styles";
import StarIcon from "@mui/icons-material/Star";
import { describe, expect, it } from "vitest";
import { ACCENT, FOCUS_RING, theme } from "./theme";

// WCAG's contrast ratio of two #rrggbb colours.
function contrast(a: string, b: string): number {
  const luminance = (hex: string) => {
    const [r, g, bl] = [1, 3, 5].map((i) => {
      const c = parseInt(hex.slice(i, i + 2), 16) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r! + 0.7152 * g! + 0.0722 * bl!;
  };
  const [dark, light] = [luminance(a), luminance(b)].sort((x, y) => x - y);
  return (light! + 0.05) / (dark! + 0.05);
}

// Selectors jsdom cannot read (other engines' pseudo-elements) match nothing.
function matches(el: Element, selector: string): boolean {
  try {
    return el.matches(selector);
  } catch {
    return false;
  }
}

// What the style sheets declare for an element (jsdom computes few
// properties itself, neither outlines nor sibling rules).
function declared(el: Element, property: string): string[] {
  return [...document.styleSheets].flatMap((sheet) =>
    [...sheet.cssRules].flatMap((rule) =>
      rule instanceof CSSStyleRule && rule.style.getPropertyValue(property) !== "" && matches(el, rule.selectorText)
        ? [rule.style.getPropertyValue(property)]
        : [],
    ),
  );
}

describe("the theme", () => {
  it.each([
    ["the accent's buttons", theme.palette.brelm],
    ["the red buttons", theme.palette.red],
    ["the primary buttons", theme.palette.primary],
    ["the grey buttons", theme.palette.gray],
  ])("gives %s text of at least 4.5:1", (_, colour) => {
    expect(contrast(colour.main, colour.contrastText)).toBeGreaterThanOrEqual(4.5);
  });

  it.each([
    ["a button", <Button key="b">Los</Button>, () => screen.getByRole("button")],
    ["an icon button", <IconButton key="i" aria-label="Stern"><StarIcon /></IconButton>, () => screen.getByRole("button")],
    ["a menu entry", <MenuList key="m"><MenuItem>Eintrag</MenuItem></MenuList>, () => screen.getByRole("menuitem")],
    // The input is invisible: its frame wears the ring.
    ["a check box", <Checkbox key="c" color="brelm" slotProps={{ input: { "aria-label": "Wahl" } }} />, () => screen.getByRole("checkbox").parentElement!],
    ["a switch", <Switch key="s" color="brelm" slotProps={{ input: { "aria-label": "An" } }} />, () => screen.getByRole("switch").parentElement!],
  ])("rings %s the keyboard reaches", async (_, control, ringed) => {
    render(<ThemeProvider theme={theme}>{control}</ThemeProvider>);
    await userEvent.tab();
    const el = ringed();
    expect(el).toHaveClass("Mui-focusVisible");
    expect(declared(el, "outline")).toContain(`2px solid ${FOCUS_RING}`);
  });

  it("draws a switch that is on in the accent colour, thumb and track", () => {
    render(
      <ThemeProvider theme={theme}>
        <Switch color="brelm" checked onChange={() => {}} slotProps={{ input: { "aria-label": "An" } }} />
      </ThemeProvider>,
    );
    const base = screen.getByRole("switch").parentElement!;
    expect(declared(base, "color")).toContain(ACCENT);
    expect(declared(base.nextElementSibling!, "background-color")).toContain(ACCENT);
  });
});
