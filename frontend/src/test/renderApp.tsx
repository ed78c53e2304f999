import { render } from "@testing-library/react";
import { AppRoot, makeQueryClient } from "../app/AppRoot";
import i18n from "../i18n/i18n";

// The whole page as the program shows it, over whatever fake runtime the
// test installed.
export async function renderApp(language = "de") {
  await i18n.changeLanguage(language);
  const queryClient = makeQueryClient();
  const view = render(<AppRoot queryClient={queryClient} memory />);
  return { ...view, queryClient };
}
