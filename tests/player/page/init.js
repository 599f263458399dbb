// Runs before any script of the page (the harness installs it as an init
// script), so Ruffle only ever sees these two hooks.
(() => {
  // Ruffle advances its movie from requestAnimationFrame callbacks by the
  // time that passed since the previous one. Those callbacks go into a
  // queue that only the harness drains (window.movitraStep), with
  // timestamps it chooses, so the movie moves exactly when and as far as
  // the harness says. The browser's own function stays available to the
  // harness for waiting on real frames.
  const realRequestAnimationFrame = window.requestAnimationFrame.bind(window);
  let queue = [];
  window.requestAnimationFrame = (callback) => {
    queue.push(callback);
    return queue.length;
  };
  window.cancelAnimationFrame = () => {};
  window.movitraRealFrame = realRequestAnimationFrame;
  window.movitraDrain = (timestamp) => {
    const callbacks = queue;
    queue = [];
    for (const callback of callbacks) callback(timestamp);
    return callbacks.length;
  };

  // The WebGL contexts the page makes, kept so that the drawn stage can be
  // read back; the drawing buffer is preserved so that it still holds the
  // last picture after the browser has shown it (this changes no pixel).
  const getContext = HTMLCanvasElement.prototype.getContext;
  window.movitraContexts = [];
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    if (type === 'webgl' || type === 'webgl2' || type === 'experimental-webgl') {
      const context = getContext.call(this, type, { ...(attributes || {}), preserveDrawingBuffer: true });
      if (context) window.movitraContexts.push(context);
      return context;
    }
    return getContext.call(this, type, attributes);
  };
})();
