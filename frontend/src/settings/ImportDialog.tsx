// Import of a camera list: a chosen file is read and checked here first. A
// file the program would refuse (or one that is no camera list at all) is
// named with its real problem; a camera list is imported only once the user
// has seen how many cameras it holds and how many of the current list it
// replaces.
import { useCallback, useState } from "react";
import { Box, Button, Typography } from "@mui/material";
import { useTranslation } from "react-i18next";
import { HintBox } from "../components/HintBox";
import { PopUp } from "../components/PopUp";
import { useSettingsProvider } from "./SettingsProvider";
import { checkImportText, importFileProblem, readText, type ImportProblem } from "./exportImport";

type ImportStep =
  | { kind: "ask"; name: string; text: string; cameras: number; replaced: number }
  | { kind: "problem"; name: string; problem: ImportProblem };

export interface ImportFlow {
  step: ImportStep | undefined;
  choose(file: File): Promise<void>;
  confirm(): void;
  cancel(): void;
}

export function useImportFlow(): ImportFlow {
  const { settings, freshSettings, importSettings } = useSettingsProvider();
  const [step, setStep] = useState<ImportStep | undefined>(undefined);
  const cached = settings.Cameras?.length ?? 0;
  const choose = useCallback(
    async (file: File) => {
      const name = file.name;
      const fileProblem = importFileProblem(file);
      if (fileProblem) {
        setStep({ kind: "problem", name, problem: fileProblem });
        return;
      }
      let text: string;
      try {
        text = await readText(file);
      } catch {
        setStep({ kind: "problem", name, problem: { key: "import_problem_not_json" } });
        return;
      }
      const checked = checkImportText(text);
      if ("problem" in checked) {
        setStep({ kind: "problem", name, problem: checked.problem });
        return;
      }
      // What the import replaces is the backend's list now, not the cached one.
      const replaced = await freshSettings().then(
        (record) => record.Cameras?.length ?? 0,
        () => cached,
      );
      setStep({ kind: "ask", name, text, cameras: checked.cameras, replaced });
    },
    [freshSettings, cached],
  );
  return {
    step,
    choose,
    confirm() {
      if (step?.kind === "ask") void importSettings(step.text);
      setStep(undefined);
    },
    cancel() {
      setStep(undefined);
    },
  };
}

export function ImportDialog({ flow }: { flow: ImportFlow }) {
  const { t } = useTranslation();
  const { step } = flow;
  if (step === undefined) return null;
  if (step.kind === "problem") {
    return (
      <PopUp
        open
        id="import-problem-dialog"
        title={t("import_problem_title")}
        onClose={flow.cancel}
        buttons={
          <>
            <Box sx={{ flex: 1 }} />
            <Button variant="contained" color="gray" disableElevation onClick={flow.cancel}>
              {t("close")}
            </Button>
          </>
        }
      >
        <HintBox severity="error">{t(step.problem.key, { ...step.problem.values, name: step.name })}</HintBox>
      </PopUp>
    );
  }
  return (
    <PopUp
      open
      id="import-question-dialog"
      title={t("import_confirm_title")}
      onClose={flow.cancel}
      buttons={
        <>
          <Button variant="contained" color="gray" disableElevation onClick={flow.cancel}>
            {t("cancel")}
          </Button>
          <Box sx={{ flex: 1 }} />
          <Button variant="contained" color="brelm" disableElevation sx={{ color: "#ffffff" }} onClick={flow.confirm}>
            {t("import")}
          </Button>
        </>
      }
    >
      <Typography>{t("import_confirm_text")}</Typography>
      <Box component="ul" sx={{ mb: 0 }}>
        <li data-testid="import-file-cameras">{t("import_confirm_file_cameras", { name: step.name, count: step.cameras })}</li>
        <li data-testid="import-replaced-cameras">{t("import_confirm_replaced_cameras", { count: step.replaced })}</li>
      </Box>
    </PopUp>
  );
}
