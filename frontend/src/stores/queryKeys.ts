export const SETTINGS = ["SETTINGS"] as const;
export const LOG_PATH = ["LOG_PATH"] as const;
export const CAMERA_DATA = ["CAMERA_DATA"] as const;
