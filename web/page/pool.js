// Workers that convert files side by side, each with a core of its own: as
// many as the machine has processors (at most 8), started as files wait for
// them, each given one file at a time, the files waiting in the order they
// came. A core's memory never shrinks: a worker whose core grew past
// RETIRE_ABOVE is ended after its file (a fresh one takes its place), and
// once the pool has been idle for IDLE_MS only one worker stays.

const RETIRE_ABOVE = 256 * 1024 * 1024;
const IDLE_MS = 10_000;

export function poolSize() {
  return Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 8));
}

export class WorkerPool {
  // onReady(): once, when the first worker can convert; onBroken(message):
  // when no worker can be started.
  constructor({ url, size = poolSize(), onReady, onBroken }) {
    this.url = url;
    this.size = size;
    this.onReady = onReady;
    this.onBroken = onBroken;
    this.workers = [];
    this.queue = [];
    this.ready = false;
    this.idleTimer = null;
    this.spawn();
  }

  // job: { gif: ArrayBuffer, options, done(reply) }; reply as worker.js
  // sends it.
  submit(job) {
    this.queue.push(job);
    this.pump();
  }

  // Takes the waiting jobs for which drop(job) holds out of the queue.
  drop(predicate) {
    this.queue = this.queue.filter((job) => !predicate(job));
  }

  // Ends every worker, the ones converting too, and forgets the jobs: only
  // a worker's end gives its core's memory back. The next job starts a
  // fresh one.
  endAll() {
    clearTimeout(this.idleTimer);
    for (const worker of this.workers) {
      worker.thread.onmessage = null;
      worker.thread.onerror = null;
      worker.thread.terminate();
    }
    this.workers = [];
    this.queue = [];
  }

  spawn() {
    const worker = { thread: new Worker(this.url, { type: 'module' }), state: 'starting', job: null, started: false };
    worker.thread.onmessage = (event) => this.heard(worker, event.data);
    // A module that cannot be loaded, or an error nothing caught.
    worker.thread.onerror = (event) => {
      event.preventDefault();
      this.lost(worker, event.message || 'the converter failed');
    };
    this.workers.push(worker);
  }

  heard(worker, reply) {
    if (reply.type === 'ready') {
      worker.state = 'idle';
      worker.started = true;
      if (!this.ready) {
        this.ready = true;
        this.onReady();
      }
    } else if (reply.type === 'failed') {
      this.lost(worker, reply.error);
      return;
    } else {
      const { job } = worker;
      worker.job = null;
      worker.state = 'idle';
      if (reply.memoryBytes > RETIRE_ABOVE) this.retire(worker);
      job.done(reply);
    }
    this.pump();
  }

  retire(worker) {
    worker.thread.terminate();
    this.workers = this.workers.filter((other) => other !== worker);
  }

  // Ends the idle workers but one, after a while without work.
  shrinkLater() {
    clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => {
      if (this.queue.length > 0 || this.workers.some((worker) => worker.state !== 'idle')) return;
      for (const worker of this.workers.slice(1)) this.retire(worker);
    }, IDLE_MS);
  }

  // A worker that stopped: its file fails, and one that had worked is
  // replaced; when none can be started at all, the pool is broken.
  lost(worker, message) {
    worker.thread.terminate();
    this.workers = this.workers.filter((other) => other !== worker);
    const { job } = worker;
    worker.job = null;
    if (job) job.done({ type: 'done', ok: false, movie: null, warning: '', error: message, milliseconds: 0 });
    if (!worker.started && !this.workers.some((other) => other.started)) {
      if (this.workers.length === 0) this.onBroken(message);
      return;
    }
    this.pump();
  }

  pump() {
    if (this.workers.length === 0 && this.ready) this.spawn();
    for (const worker of this.workers) {
      if (this.queue.length === 0) break;
      if (worker.state !== 'idle') continue;
      const job = this.queue.shift();
      worker.state = 'busy';
      worker.job = job;
      // A copy goes over, so that the file can be converted again later.
      worker.thread.postMessage({ gif: job.gif.slice(0), options: job.options });
    }
    const starting = this.workers.filter((worker) => worker.state === 'starting').length;
    if (this.queue.length > starting && this.workers.length < this.size && (this.ready || this.workers.length === 0)) {
      this.spawn();
      this.pump();
      return;
    }
    if (this.queue.length === 0 && this.workers.every((worker) => worker.state === 'idle')) this.shrinkLater();
  }
}
