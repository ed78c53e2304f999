// Keeps the page's language and the backend's setting together: a stored
// language wins when the settings arrive; every language the page takes is
// stored, and only then are the settings read again (so that read does not
// switch back).
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { useBackend } from "../bridge/bridge";
import { useChange } from "../bridge/change";
import i18next, { primarySubtag } from "../i18n/i18n";
import { useSettingsProvider } from "../settings/SettingsProvider";

export function LanguageSync() {
  const { i18n } = useTranslation();
  const backend = useBackend();
  const { settings, reloadSettings } = useSettingsProvider();
  const stored = settings.Language;

  // Runs for each settings record read, not for the page's own switches.
  useEffect(() => {
    if (stored && stored !== i18next.language) void i18next.changeLanguage(stored);
  }, [stored, settings]);

  const language = i18n.language;
  // The reload comes after the language is stored.
  const storeLanguage = useChange({
    what: "Storing the language",
    send: (primary: string) => backend.setLanguage(primary).then(() => reloadSettings()),
  });
  const lastSent = useRef<string | undefined>(undefined);
  useEffect(() => {
    const primary = primarySubtag(i18next.language);
    if (!primary || primary === lastSent.current) return;
    lastSent.current = primary;
    storeLanguage(primary);
  }, [language, storeLanguage]);

  return null;
}
