// The bench's stand-in for the program's runtime: answers the page's start-up
// calls from memory, lets the bench push SendCameraData itself, and answers
// each picture request 20 ms later with a small PNG, as a camera on the
// local link would, counting the requests and how many were under way.
(function () {
  "use strict";
  const listeners = new Map();
  const settings = {
    Version: "1.1.0",
    Window: { Height: 900, Width: 1800, X: 50, Y: 50 },
    View: "card",
    Language: "en",
    ShowFirewallHint: false,
    DebugLogEnabled: false,
    FirewallFlag: "FW_NOT_SET",
    SearchInterval: 5,
    Cameras: [],
    Interfaces: {},
  };
  for (let i = 1; i <= 4; i++) {
    const ip = "10.70." + i + ".1";
    settings.Interfaces[ip] = { IP: ip, Port: 15055, Enabled: true, PortRange: [15055, 15155], Netmask: "255.255.255.0" };
  }
  const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
  const pictures = { requests: 0, underWay: 0, mostUnderWay: 0 };
  const emit = (name, argument) => {
    for (const callback of Array.from(listeners.get(name) || [])) callback(argument);
  };
  const answers = {
    GetSettings: () => JSON.stringify(settings),
    GetLogFilePath: () => "/tmp/VelvoVaviDeviceManager.log",
    GetFirewallRuleApp: () => ({ rule: "FW_NOT_SUPPORTED", flag: "FW_NOT_SET" }),
    GetCameraData: () => [],
    AddViewSettings: (view) => {
      settings.View = view;
    },
    DownloadAvatar: (ip) => {
      pictures.requests += 1;
      pictures.underWay += 1;
      pictures.mostUnderWay = Math.max(pictures.mostUnderWay, pictures.underWay);
      setTimeout(() => {
        pictures.underWay -= 1;
        emit("SendAvatarImage" + ip, JSON.stringify({ avatar: PNG, error: "", ip: ip }));
      }, 20);
    },
  };
  const App = new Proxy(
    {},
    {
      get(_, method) {
        return function () {
          const answer = answers[method];
          return Promise.resolve(answer ? answer.apply(null, arguments) : null);
        };
      },
    }
  );
  window.velvo = {
    App,
    runtime: {
      EventsOn(name, callback) {
        if (!listeners.has(name)) listeners.set(name, new Set());
        listeners.get(name).add(callback);
        return () => listeners.get(name).delete(callback);
      },
      EventsOff(name) {
        listeners.delete(name);
      },
      EventsEmit() {},
    },
  };
  window.__bench = { emit: emit, pictures: pictures };
})();
