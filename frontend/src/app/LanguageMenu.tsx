import { useState } from "react";
import { Box, Button, ListItemIcon, ListItemText, Menu, MenuItem } from "@mui/material";
import LanguageIcon from "@mui/icons-material/Language";
import { useTranslation } from "react-i18next";
import deFlag from "./flags/de.svg";
import usFlag from "./flags/us.svg";

const entries = [
  { code: "de", flag: deFlag, label: "lng_german" },
  { code: "en", flag: usFlag, label: "lng_english" },
] as const;

export function LanguageMenu() {
  const { t, i18n } = useTranslation();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const current = (i18n.resolvedLanguage ?? i18n.language ?? "").toUpperCase();
  return (
    <>
      <Button
        id="language-menu-button"
        color="inherit"
        startIcon={<LanguageIcon />}
        onClick={(e) => setAnchor(e.currentTarget)}
        aria-haspopup="menu"
        aria-expanded={anchor ? "true" : undefined}
        sx={{ lineHeight: "32px" }}
      >
        {current}
      </Button>
      <Menu
        anchorEl={anchor}
        open={anchor !== null}
        onClose={() => setAnchor(null)}
        anchorOrigin={{ vertical: "bottom", horizontal: "right" }}
        transformOrigin={{ vertical: "top", horizontal: "right" }}
      >
        {entries.map((e) => (
          <MenuItem
            key={e.code}
            id={`language-button-${e.code}`}
            selected={i18n.resolvedLanguage === e.code}
            onClick={() => {
              setAnchor(null);
              void i18n.changeLanguage(e.code);
            }}
          >
            <ListItemIcon>
              <Box component="img" src={e.flag} alt="Flag not found" sx={{ width: 20, height: 12, border: "1px solid #ddd" }} />
            </ListItemIcon>
            <ListItemText>{t(e.label)}</ListItemText>
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}
