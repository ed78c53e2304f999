import { Box, Button, ListItemIcon, ListItemText, Menu, MenuItem } from "@mui/material";
import LanguageIcon from "@mui/icons-material/Language";
import { useTranslation } from "react-i18next";
import { useAnchorMenu } from "./useAnchorMenu";
import deFlag from "../i18n/flags/de.svg";
import usFlag from "../i18n/flags/us.svg";

const entries = [
  { code: "de", flag: deFlag, label: "lng_german" },
  { code: "en", flag: usFlag, label: "lng_english" },
] as const;

// The header holds one; the firewall decision dialog another, with its own button id.
export function LanguageMenu({ buttonId = "language-menu-button" }: { buttonId?: string }) {
  const { t, i18n } = useTranslation();
  const menu = useAnchorMenu();
  const current = (i18n.resolvedLanguage ?? i18n.language ?? "").toUpperCase();
  return (
    <>
      <Button
        id={buttonId}
        color="inherit"
        startIcon={<LanguageIcon />}
        onClick={menu.openFrom}
        aria-haspopup="menu"
        aria-expanded={menu.isOpen ? "true" : undefined}
        sx={{ lineHeight: "32px" }}
      >
        {current}
      </Button>
      <Menu {...menu.menuProps}>
        {entries.map((e) => (
          <MenuItem
            key={e.code}
            id={`language-button-${e.code}`}
            selected={i18n.resolvedLanguage === e.code}
            onClick={() => {
              menu.close();
              void i18n.changeLanguage(e.code);
            }}
          >
            {/* The entry's text names the language; the flag only adorns it. */}
            <ListItemIcon>
              <Box component="img" src={e.flag} alt="" sx={{ width: 20, height: 12, border: "1px solid #ddd" }} />
            </ListItemIcon>
            <ListItemText>{t(e.label)}</ListItemText>
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}
