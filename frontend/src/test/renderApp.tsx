import type { ReactNode } from "react";
import { render } from "@testing-library/react";
import { ThemeProvider } from "@mui/material/styles";
import { QueryClientProvider } from "@tanstack/react-query";
import { AppRoot, makeQueryClient, Stores } from "../app/AppRoot";
import i18n from "../i18n/i18n";
import { SnackBarProvider } from "../notices/SnackBarProvider";
import { theme } from "../theme";

// The whole page as the program shows it, over whatever fake runtime the
// test installed; or, given `ui`, that one part of it inside the page's
// stores and notices (without the header and the overview).
export async function renderApp(language = "de", ui?: ReactNode) {
  await i18n.changeLanguage(language);
  const queryClient = makeQueryClient();
  const view = render(
    ui === undefined ? (
      <AppRoot queryClient={queryClient} memory />
    ) : (
      <QueryClientProvider client={queryClient}>
        <ThemeProvider theme={theme}>
          <Stores>
            <SnackBarProvider>{ui}</SnackBarProvider>
          </Stores>
        </ThemeProvider>
      </QueryClientProvider>
    ),
  );
  return { ...view, queryClient };
}
