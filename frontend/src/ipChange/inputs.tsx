// The page's two special fields: an IPv4 address, and a camera password.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { IconButton, InputAdornment, TextField } from "@mui/material";
import VisibilityIcon from "@mui/icons-material/Visibility";
import VisibilityOffIcon from "@mui/icons-material/VisibilityOff";
import { useTranslation } from "react-i18next";
import { isValidIPv4 } from "../camera/ipv4";
import type { TranslationKey } from "../i18n/i18n";
import { IP_INPUT_MAX, sanitizeIpInput } from "./ipText";

const ADDRESS_LABEL = "xxx.xxx.xxx.xxx";

// For a form's keydown: Enter in one of its text fields submits it (the
// caller's submit decides whether it may be sent).
export function submitOnEnter(submit: () => void) {
  return (e: KeyboardEvent) => {
    const field = e.target;
    if (e.key !== "Enter" || e.nativeEvent.isComposing || !(field instanceof HTMLInputElement)) return;
    if (field.type !== "text" && field.type !== "password") return;
    e.preventDefault();
    submit();
  };
}

export function IpAddressInput({
  value,
  onChange,
  warning,
  hint,
  hideLabel = false,
  id,
  ariaLabel,
  autoFocus = false,
}: {
  value: string;
  onChange: (value: string) => void;
  // Key of a text shown when the field has no error of its own.
  warning?: TranslationKey;
  // Key of a text shown under the field while nothing is wrong.
  hint?: TranslationKey;
  hideLabel?: boolean;
  id?: string;
  ariaLabel?: string;
  autoFocus?: boolean;
}) {
  const { t } = useTranslation();
  // The value given at first is not judged until the user changes it.
  const [error, setError] = useState<TranslationKey | undefined>(undefined);
  const shown = error ?? warning;
  return (
    <TextField
      id={id}
      size="small"
      variant="outlined"
      value={value}
      label={hideLabel ? undefined : ADDRESS_LABEL}
      autoFocus={autoFocus}
      error={shown !== undefined}
      helperText={shown !== undefined ? t(shown) : hint !== undefined ? t(hint) : undefined}
      onChange={(e) => {
        const cleaned = sanitizeIpInput(e.target.value);
        setError(cleaned !== "" && !isValidIPv4(cleaned) ? "invalid_ip_address" : undefined);
        onChange(cleaned);
      }}
      slotProps={{ htmlInput: { maxLength: IP_INPUT_MAX, "aria-label": ariaLabel, spellCheck: false, inputMode: "decimal" } }}
      sx={{ width: 220 }}
    />
  );
}

export function ReadOnlyField({ value, ariaLabel }: { value: string; ariaLabel?: string }) {
  return (
    <TextField
      size="small"
      variant="standard"
      value={value}
      slotProps={{ input: { readOnly: true, disableUnderline: true }, htmlInput: { "aria-label": ariaLabel, tabIndex: -1 } }}
      sx={{ width: 220, mt: "5px" }}
    />
  );
}

// Masked unless the user asks to see it. The value lives in the caller's
// state only; the field is never filled in or remembered by the browser, and
// it is left uncontrolled so the password never becomes the element's value
// attribute (which a controlled field mirrors into the document).
export function PasswordInput({
  onChange,
  hint,
  ariaLabel,
}: {
  onChange: (value: string) => void;
  hint: string;
  ariaLabel?: string;
}) {
  const { t } = useTranslation();
  const [plain, setPlain] = useState(false);
  // A hint that appears (a wrong password, a block) is brought into view
  // where the dialog's content scrolls, as in a small window.
  const field = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (hint.trim() !== "") field.current?.scrollIntoView?.({ block: "nearest" });
  }, [hint]);
  return (
    <TextField
      ref={field}
      variant="standard"
      type={plain ? "text" : "password"}
      onChange={(e) => onChange(e.target.value)}
      // A hint of one blank keeps the line, so the dialog does not jump.
      helperText={hint}
      error={hint.trim() !== ""}
      autoComplete="off"
      slotProps={{
        htmlInput: { "aria-label": ariaLabel, autoComplete: "new-password", spellCheck: false, "data-lpignore": "true" },
        input: {
          endAdornment: (
            <InputAdornment position="end">
              <IconButton
                aria-label={plain ? t("hide_password") : t("show_password")}
                onClick={() => setPlain((p) => !p)}
                edge="end"
                size="small"
              >
                {plain ? <VisibilityOffIcon /> : <VisibilityIcon />}
              </IconButton>
            </InputAdornment>
          ),
        },
      }}
      sx={{ width: 320 }}
    />
  );
}
