// German and English texts. The language is found once at start (the cached
// choice, then the browser's languages, then ?lng=, then the document's "de")
// and every change is cached in local storage under "i18nextLng".
import i18n, { type PostProcessorModule } from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import { initReactI18next } from "react-i18next";
import de from "./de.json";
import en from "./en.json";

export const resources = { de: { translation: de }, en: { translation: en } } as const;
export type TranslationKey = keyof typeof en;
// A translator of the tables' keys: useTranslation's t, or a test's stand-in.
export type Translate = (key: TranslationKey, options?: Record<string, unknown>) => string;

// t() takes only keys of the tables: a key that is not there fails the type check.
declare module "i18next" {
  interface CustomTypeOptions {
    defaultNS: "translation";
    resources: { translation: typeof en };
  }
}

// Texts are one line on screen: a line break in a table shows as a blank.
const oneLine: PostProcessorModule = {
  type: "postProcessor",
  name: "oneLine",
  process: (value: string) => value.replace(/\r?\n/g, " "),
};

export function setUpTranslations(): typeof i18n {
  if (i18n.isInitialized) return i18n;
  void i18n
    .use(LanguageDetector)
    .use(initReactI18next)
    .use(oneLine)
    .init({
      resources,
      fallbackLng: "en",
      interpolation: { escapeValue: false }, // React renders text, never HTML
      postProcess: ["oneLine"],
      returnNull: false,
      initAsync: false,
      showSupportNotice: false,
      detection: {
        order: ["localStorage", "navigator", "querystring", "htmlTag"],
        lookupLocalStorage: "i18nextLng",
        lookupQuerystring: "lng",
        caches: ["localStorage"],
      },
      react: { useSuspense: false },
    });
  return i18n;
}

// "de-DE" -> "de": what the backend stores.
export function primarySubtag(language: string | undefined): string {
  return (language ?? "").split("-")[0] ?? "";
}

export default i18n;
