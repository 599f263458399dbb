// Installed by the page tests before any script of the page runs: counts
// what the page starts, so that the tests can hold it to its limits.
//   movitraSeen.workers: per worker made, the files handed to it, the most
//     it had at once, and whether it was ended;
//   movitraSeen.players / mostPlayers: Ruffle players in the document now,
//     and the most at any moment;
//   movitraSeen.webgl: WebGL contexts made; lostInUse: those lost while
//     their canvas was still on the page (as a browser drops the oldest
//     past its limit);
//   movitraSeen.objectUrls: the object URLs made and not yet revoked.
// Every player added to a row gets data-seen-order: 1, 2, ... in the order
// they came.
(() => {
  const seen = {
    workers: [], players: 0, mostPlayers: 0, webgl: 0, lostInUse: 0, order: 0, objectUrls: 0,
  };
  window.movitraSeen = seen;

  const live = new Set();
  const { createObjectURL, revokeObjectURL } = URL;
  URL.createObjectURL = (object) => {
    const url = createObjectURL(object);
    live.add(url);
    seen.objectUrls = live.size;
    return url;
  };
  URL.revokeObjectURL = (url) => {
    live.delete(url);
    seen.objectUrls = live.size;
    return revokeObjectURL(url);
  };

  const BaseWorker = window.Worker;
  window.Worker = class extends BaseWorker {
    constructor(url, options) {
      super(url, options);
      const record = { jobs: 0, busy: 0, mostBusy: 0, ended: false };
      seen.workers.push(record);
      this.seenRecord = record;
      this.addEventListener('message', (event) => {
        if (event.data && event.data.type === 'done') record.busy -= 1;
      });
    }

    postMessage(message, transfer) {
      if (message && message.gif) {
        const record = this.seenRecord;
        record.jobs += 1;
        record.busy += 1;
        record.mostBusy = Math.max(record.mostBusy, record.busy);
      }
      return super.postMessage(message, transfer);
    }

    terminate() {
      this.seenRecord.ended = true;
      return super.terminate();
    }
  };

  const getContext = HTMLCanvasElement.prototype.getContext;
  const counted = new WeakSet();
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    const webgl = type === 'webgl' || type === 'webgl2' || type === 'experimental-webgl';
    const context = getContext.call(this, type, webgl ? { ...(attributes || {}), preserveDrawingBuffer: true } : attributes);
    if (webgl && context && !counted.has(context)) {
      counted.add(context);
      seen.webgl += 1;
      this.addEventListener('webglcontextlost', () => {
        if (this.isConnected) seen.lostInUse += 1;
      });
    }
    return context;
  };

  const isPlayer = (node) => node.nodeType === 1 && node.localName.startsWith('ruffle-');
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (isPlayer(node) && node.closest('.result')) node.dataset.seenOrder = String(++seen.order);
      }
    }
    seen.players = document.querySelectorAll('ruffle-player, ruffle-embed, ruffle-object').length;
    seen.mostPlayers = Math.max(seen.mostPlayers, seen.players);
  }).observe(document, { childList: true, subtree: true });
})();
