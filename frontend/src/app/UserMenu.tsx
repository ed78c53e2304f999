// The header's last menu: the settings and the about dialog, also on
// Control+"," and Control+"A" anywhere in the page. One of the two at a time.
import { useEffect, useState } from "react";
import { Box, Chip, IconButton, ListItemIcon, ListItemText, Menu, MenuItem } from "@mui/material";
import MenuIcon from "@mui/icons-material/Menu";
import SettingsIcon from "@mui/icons-material/Settings";
import InfoOutlinedIcon from "@mui/icons-material/InfoOutlined";
import { useTranslation } from "react-i18next";
import { AboutDialog } from "../about/AboutDialog";
import { useAnchorMenu } from "../components/useAnchorMenu";
import { SettingsDialog } from "../settings/SettingsDialog";
import type { TranslationKey } from "../i18n/i18n";

type Open = "settings" | "about" | null;

// Control with the key, Shift not held; Alt is not looked at.
export function shortcutTarget(e: Pick<KeyboardEvent, "ctrlKey" | "shiftKey" | "key">): Open {
  if (!e.ctrlKey || e.shiftKey) return null;
  if (e.key === ",") return "settings";
  if (e.key === "a" || e.key === "A") return "about";
  return null;
}

export function UserMenu() {
  const { t } = useTranslation();
  const menu = useAnchorMenu();
  const [open, setOpen] = useState<Open>(null);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const target = shortcutTarget(e);
      if (!target) return;
      // Control+A would otherwise select the page's text.
      e.preventDefault();
      setOpen(target);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const entry = (which: "settings" | "about", icon: React.ReactNode, label: TranslationKey, key: string) => (
    <MenuItem
      id={`user-menu-${which}`}
      onClick={() => {
        menu.close();
        setOpen(which);
      }}
    >
      <ListItemIcon>{icon}</ListItemIcon>
      <ListItemText sx={{ mr: 3 }}>{t(label)}</ListItemText>
      <Box sx={{ display: "flex", gap: 0.5 }}>
        <Chip size="small" label={t("ctrl_shortcut")} />
        <Chip size="small" label={key} />
      </Box>
    </MenuItem>
  );

  return (
    <>
      <IconButton
        id="user-menu-button"
        aria-label={t("user_menu")}
        aria-haspopup="menu"
        aria-expanded={menu.isOpen ? "true" : undefined}
        onClick={menu.openFrom}
        color="inherit"
      >
        <MenuIcon />
      </IconButton>
      <Menu {...menu.menuProps}>
        {entry("settings", <SettingsIcon fontSize="small" />, "settings", ",")}
        {entry("about", <InfoOutlinedIcon fontSize="small" />, "user_menu_about", "A")}
      </Menu>
      {open === "settings" ? <SettingsDialog open onClose={() => setOpen(null)} /> : null}
      {open === "about" ? <AboutDialog open onClose={() => setOpen(null)} /> : null}
    </>
  );
}
