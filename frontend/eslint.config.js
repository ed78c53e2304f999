import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // Network data is shown as text only.
      "no-restricted-syntax": [
        "error",
        { selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']", message: "render text, never HTML" },
        { selector: "MemberExpression[property.name='innerHTML']", message: "render text, never HTML" },
        {
          selector: "MemberExpression[object.name='window'][property.name='velvo']",
          message: "only src/bridge talks to the runtime",
        },
      ],
    },
  },
  {
    // The bridge, and the tests' stand-in for the runtime.
    files: ["src/bridge/**", "src/test/**", "src/**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-syntax": [
        "error",
        { selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']", message: "render text, never HTML" },
        { selector: "MemberExpression[property.name='innerHTML']", message: "render text, never HTML" },
      ],
    },
  },
);
