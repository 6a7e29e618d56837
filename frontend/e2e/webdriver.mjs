// A small W3C WebDriver client over fetch: just what the tests of the real window need.

const kElementKey = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path}: ${status} ${value?.error ?? ''}: ${value?.message ?? JSON.stringify(value)}`);
    this.name = 'WebDriverError';
    this.code = value?.error;
  }
}

// Each call is bounded, generously enough for the sanitizer build on a loaded machine: a driver
// call that stalls fails the test instead of holding the run.
async function request(base, method, path, body, timeoutMs = 120000) {
  const response = await fetch(base + path, {
    method,
    signal: AbortSignal.timeout(timeoutMs),
    headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const json = text ? JSON.parse(text) : {};
  if (!response.ok) throw new WebDriverError(method, path, response.status, json.value);
  return json.value;
}

/** Waits until the driver answers its status endpoint as ready. */
export async function waitForDriver(base, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const status = await request(base, 'GET', '/status');
      if (status?.ready !== false) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > end) throw new Error(`WebDriver at ${base} did not come up`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export class Session {
  static async start(base, alwaysMatch) {
    const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch } });
    return new Session(base, value.sessionId, value.capabilities);
  }

  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  #call(method, path, body, timeoutMs) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  navigate(url) {
    return this.#call('POST', '/url', { url });
  }
  url() {
    return this.#call('GET', '/url');
  }
  title() {
    return this.#call('GET', '/title');
  }
  /** Runs `script` (a function body) synchronously in the page; answers its return value. */
  execute(script, args = []) {
    return this.#call('POST', '/execute/sync', { script, args });
  }
  /** Runs `script` with a callback as its last argument; answers what it passes to the callback. */
  executeAsync(script, args = []) {
    return this.#call('POST', '/execute/async', { script, args });
  }
  async find(css) {
    const value = await this.#call('POST', '/element', { using: 'css selector', value: css });
    return value[kElementKey];
  }
  /** "Element send keys": real key events (Escape is \\uE00C, Tab \\uE004), after focusing it. */
  sendKeys(element, text) {
    return this.#call('POST', `/element/${element}/value`, { text });
  }
  text(element) {
    return this.#call('GET', `/element/${element}/text`);
  }
  attribute(element, name) {
    return this.#call('GET', `/element/${element}/attribute/${encodeURIComponent(name)}`);
  }
  /**
   * A PNG of the current window's page. The driver's snapshot of a window that was just shown can
   * go unanswered; a new request then succeeds, so a stalled one is asked again, a few times.
   */
  async screenshot() {
    for (let attempt = 1; ; attempt++) {
      try {
        return Buffer.from(await this.#whileRepainted(this.#call('GET', '/screenshot', undefined, 20000)), 'base64');
      } catch (e) {
        if (attempt >= 3 || e.name !== 'TimeoutError') throw e;
      }
    }
  }
  // A page drawn without compositing (where the web processes paint on the CPU) answers a snapshot
  // with the next update it paints, and a still page paints none: while the driver waits, an empty
  // box is put in and taken out, which makes one without changing a pixel.
  async #whileRepainted(request) {
    let waiting = true;
    const answer = request.finally(() => {
      waiting = false;
    });
    const nudge = async () => {
      while (waiting) {
        await new Promise((r) => setTimeout(r, 100));
        if (!waiting) return;
        await this.execute(
          `const box = document.createElement('div');
           box.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
           document.body.append(box);
           requestAnimationFrame(() => requestAnimationFrame(() => box.remove()));
           return true;`,
        ).catch(() => {});
      }
    };
    const [body] = await Promise.all([answer, nudge()]);
    return body;
  }
  /** Sizes the current window (outer size, in CSS pixels). */
  setWindowRect(rect) {
    return this.#call('POST', '/window/rect', rect);
  }
  windowHandles() {
    return this.#call('GET', '/window/handles');
  }
  switchToWindow(handle) {
    return this.#call('POST', '/window', { handle });
  }
  end() {
    return this.#call('DELETE', '');
  }

  /** Polls `probe` until it answers something other than null/undefined/false. */
  async waitFor(probe, what, timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        const value = await probe();
        if (value !== null && value !== undefined && value !== false) return value;
      } catch (e) {
        last = e;
      }
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}
