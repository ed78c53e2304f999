// A plain page that lists the cameras the backend sends; it proves the
// bridge (a call, an event each way) until the full interface replaces it.
(function () {
  "use strict";
  const { App, runtime } = window.velvo;
  const body = document.getElementById("cameras");
  const status = document.getElementById("status");

  function cell(text) {
    const td = document.createElement("td");
    td.textContent = text;
    return td;
  }

  function show(cameras) {
    body.replaceChildren();
    for (const c of cameras) {
      const tr = document.createElement("tr");
      for (const v of [c.Name, c.SerialNumber, c.IP, c.Netmask, c.Model, c.ConnectionState, c.InterfaceIP]) {
        tr.appendChild(cell(v));
      }
      body.appendChild(tr);
    }
    status.textContent = cameras.length + (cameras.length === 1 ? " camera" : " cameras");
  }

  runtime.EventsOn("SendCameraData", show);
  runtime.EventsOn("SendError", function (text) {
    const li = document.createElement("li");
    li.textContent = text;
    document.getElementById("notices").appendChild(li);
  });
  App.GetCameraData().then(show, function (e) {
    status.textContent = "Backend not reachable: " + e;
  });

  function reportWindow() {
    runtime.EventsEmit("windowChanged", {
      width: window.outerWidth,
      height: window.outerHeight,
      x: window.screenX,
      y: window.screenY,
    });
  }
  window.addEventListener("resize", reportWindow);
})();
