// The page's side of the bridge. Served with the page; installs
//
//   window.velvo.App.<Method>(...args)  -> Promise of the method's result
//                                          (rejected with the error text)
//   window.velvo.runtime.EventsOn(name, callback) -> unsubscribe function
//   window.velvo.runtime.EventsOff(name)
//   window.velvo.runtime.EventsEmit(name, argument)
//
// for whichever transport it finds: the desktop window's messages (WebKitGTK's
// script messages, WebView2's web messages), or HTTP with server-sent events
// in a browser (token from "#token=...").
(function () {
  "use strict";
  const listeners = new Map(); // name -> Set of callbacks
  const pending = new Map(); // call id -> {resolve, reject}
  let nextId = 1;

  function dispatch(name, argument) {
    const set = listeners.get(name);
    if (!set) return;
    for (const callback of Array.from(set)) {
      try {
        callback(argument);
      } catch (e) {
        console.error("event listener for " + name + " failed", e);
      }
    }
  }

  let transport;
  // Desktop windows: JSON messages out; answers and events back in, as
  // evaluated script (WebKitGTK) or as web messages (WebView2).
  function settle(id, error, result) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (error !== null && error !== undefined) call.reject(error);
    else call.resolve(result);
  }
  function messageTransport(post) {
    return {
      call(method, args) {
        return new Promise(function (resolve, reject) {
          const id = nextId++;
          pending.set(id, { resolve, reject });
          post(JSON.stringify({ type: "call", id, method, args }));
        });
      },
      emit(name, argument) {
        post(JSON.stringify({ type: "emit", name, argument }));
      },
      subscribe() {},
    };
  }
  const webkit = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velvo;
  const webview = window.chrome && window.chrome.webview;
  if (webkit) {
    window.__velvoResolve = settle;
    window.__velvoEvent = dispatch;
    transport = messageTransport(function (text) {
      webkit.postMessage(text);
    });
  } else if (webview) {
    webview.addEventListener("message", function (event) {
      const message = event.data;
      if (!message) return;
      if (message.type === "answer") settle(message.id, message.error, message.result);
      else if (message.type === "event") dispatch(message.name, message.argument);
    });
    transport = messageTransport(function (text) {
      webview.postMessage(text);
    });
  } else {
    // Browser: the token arrives in the address's fragment once and is kept
    // for the tab.
    const match = /[#&]token=([0-9a-f]+)/.exec(window.location.hash);
    if (match) {
      sessionStorage.setItem("velvo-token", match[1]);
      history.replaceState(null, "", window.location.pathname + window.location.search);
    }
    const token = sessionStorage.getItem("velvo-token") || "";
    const headers = { "Content-Type": "application/json", Authorization: "Bearer " + token };
    const source = new EventSource("/api/events?token=" + encodeURIComponent(token));
    const subscribed = new Set();
    transport = {
      call(method, args) {
        return fetch("/api/call/" + encodeURIComponent(method), {
          method: "POST",
          headers,
          body: JSON.stringify(args),
        })
          .then(function (response) {
            return response.json();
          })
          .then(function (answer) {
            if (answer.error !== undefined) throw answer.error;
            return answer.result;
          });
      },
      emit(name, argument) {
        fetch("/api/emit/" + encodeURIComponent(name), {
          method: "POST",
          headers,
          body: JSON.stringify([argument]),
        }).catch(function () {});
      },
      subscribe(name) {
        if (subscribed.has(name)) return;
        subscribed.add(name);
        source.addEventListener(name, function (message) {
          dispatch(name, JSON.parse(message.data));
        });
      },
    };
    // Where the page runs in a browser, a saved file becomes a download.
    transport.subscribe("velvo:download");
    listeners.set(
      "velvo:download",
      new Set([
        function (file) {
          const link = document.createElement("a");
          const url = URL.createObjectURL(new Blob([file.content], { type: "application/octet-stream" }));
          link.href = url;
          link.download = file.name;
          document.body.appendChild(link);
          link.click();
          link.remove();
          // The download has its copy once it has begun; the page keeps none.
          setTimeout(function () {
            URL.revokeObjectURL(url);
          }, 60000);
        },
      ])
    );
  }

  const runtime = {
    EventsOn(name, callback) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(callback);
      transport.subscribe(name);
      return function () {
        const set = listeners.get(name);
        if (set) set.delete(callback);
      };
    },
    EventsOff(name) {
      listeners.delete(name);
    },
    EventsEmit(name, argument) {
      transport.emit(name, argument);
    },
  };

  const App = new Proxy(
    {},
    {
      get(_, method) {
        return function () {
          return transport.call(String(method), Array.prototype.slice.call(arguments));
        };
      },
    }
  );

  window.velvo = { App, runtime };
})();
