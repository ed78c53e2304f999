// Starts and stops browser mode (velvo-device-manager-web) for the browser
// checks, with a data folder of their own, and opens Debian's Chromium.
import { spawn } from "node:child_process";
import { copyFileSync, createWriteStream, mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

export function dataFolder(settingsFile) {
  const home = mkdtempSync(join(tmpdir(), "velvo-page-"));
  mkdirSync(join(home, "VelvoVavi"));
  copyFileSync(settingsFile, join(home, "VelvoVavi", "DeviceManagerSettings.json"));
  return home;
}

export function readSettings(home) {
  return JSON.parse(readFileSync(join(home, "VelvoVavi", "DeviceManagerSettings.json"), "utf8"));
}

// Resolves to {url, stop()} once the program prints its address; stop()
// resolves to the program's exit code (null when a signal ended it). `web`
// is the program's path, or how to start it through another program (wine):
// {command, args, env (the whole environment), stopSignal, startSeconds}.
export function startProgram(web, home, logFile) {
  const launch = typeof web === "string" ? { command: web, env: { ...process.env, XDG_DATA_HOME: home } } : web;
  return new Promise((resolve, reject) => {
    const child = spawn(launch.command, launch.args ?? [], { env: launch.env, stdio: ["ignore", "pipe", "pipe"] });
    const log = createWriteStream(logFile, { flags: "a" });
    let text = "";
    const timer = setTimeout(() => reject(new Error("browser mode did not print its address")),
                             (launch.startSeconds ?? 15) * 1000);
    const onData = (chunk) => {
      log.write(chunk);
      text += chunk;
      const m = /http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]+/.exec(text);
      if (m) {
        clearTimeout(timer);
        child.stdout.off("data", onData);
        child.stdout.on("data", (c) => log.write(c));
        resolve({
          url: m[0],
          stop: () =>
            new Promise((done) => {
              child.once("exit", (code) => done(code));
              child.kill(launch.stopSignal ?? "SIGTERM");
            }),
        });
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", (c) => log.write(c));
    child.once("exit", (code) => reject(new Error("browser mode ended with " + code)));
  });
}

// `options` add to or replace the launch's own (playwright-core's options).
export function launchChromium(options = {}) {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--font-render-hinting=none"],
    ...options,
  });
}

// One flow's frame: its data folder, Chromium and the program started;
// `fail` reports, closes both and ends the process; `step` reports a check
// that passed; `run` runs the checks (anything thrown fails the flow) and
// closes both at the end. `flow.program` may be replaced by a restart.
export async function startFlow(web, settingsFile, logFile, launchOptions = {}) {
  const home = dataFolder(settingsFile);
  const browser = await launchChromium(launchOptions);
  const flow = { home, browser, program: await startProgram(web, home, logFile) };
  flow.fail = async (message) => {
    console.error("FAIL: " + message);
    await browser.close();
    await flow.program.stop();
    process.exit(1);
  };
  flow.step = (text) => console.log("ok: " + text);
  flow.run = async (checks, passed) => {
    try {
      await checks();
      console.log(passed);
    } catch (e) {
      await flow.fail(e.stack ?? String(e));
    }
    await browser.close();
    await flow.program.stop();
  };
  return flow;
}
