/// <reference types="vite/client" />

// The program's version, from the VERSION file beside the build's top.
declare const __APP_VERSION__: string;
