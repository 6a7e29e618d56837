import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BridgeHttpResponse } from './bridge';
import { createWindow, emit, emitTo, getCurrentWindow, getWindow, listen, multipartBody, ServiceUnreachableError, serviceUnreachable, shellFetch, subscribeServiceReachability } from './shell';
import { readApiResponse } from './client';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';

afterEach(removeFakeBridge);

function bridgeResponse(status: number, chunks: string[], headers: [string, string][] = []) {
  const queue = chunks.map((c) => new TextEncoder().encode(c));
  const response: BridgeHttpResponse = {
    status,
    statusText: status === 200 ? 'OK' : 'Other',
    url: 'http://localhost:3001/final',
    headers,
    read: vi.fn(async () => queue.shift() ?? null),
    cancel: vi.fn(async () => {}),
  };
  return response;
}

describe('shellFetch', () => {
  it('hands method, URL, headers and body bytes to the shell', async () => {
    const fake = installFakeBridge();
    fake.http.fetch.mockResolvedValueOnce(bridgeResponse(200, ['{}']));
    await shellFetch('http://localhost:3001/book/add?lang=fr', {
      method: 'POST',
      headers: { Authorization: 'Bearer t0k', 'Content-Type': 'application/json' },
      body: JSON.stringify({ title: 'Été' }),
    });
    const request = fake.http.fetch.mock.calls[0][0];
    expect(request.method).toBe('POST');
    expect(request.url).toBe('http://localhost:3001/book/add?lang=fr');
    expect(Object.fromEntries(request.headers)).toStrictEqual({
      authorization: 'Bearer t0k',
      'content-type': 'application/json',
    });
    expect(new TextDecoder().decode(request.body!)).toBe('{"title":"Été"}');
  });

  it('sends no body for a GET and a multipart body with its boundary for a form', async () => {
    const fake = installFakeBridge();
    fake.http.fetch.mockResolvedValue(bridgeResponse(200, []));
    await shellFetch('http://localhost:3001/books');
    expect(fake.http.fetch.mock.calls[0][0].body).toBeNull();

    const form = new FormData();
    form.append('file', new Blob(['PNG']), 'cover.png');
    await shellFetch('http://localhost:3001/book/cover', { method: 'POST', body: form });
    const upload = fake.http.fetch.mock.calls[1][0];
    const type = new Map(upload.headers).get('content-type')!;
    expect(type).toMatch(/^multipart\/form-data; boundary=/);
    const text = new TextDecoder().decode(upload.body!);
    expect(text).toContain(type.split('boundary=')[1]);
    expect(text).toContain('filename="cover.png"');
  });

  it('writes a form with a text field and a file as the parts a multipart reader expects', async () => {
    const form = new FormData();
    form.append('bookId', 'b1');
    form.append('picture', new File([new Uint8Array([0, 255, 10])], 'a"b.png', { type: 'image/png' }));
    const { bytes, contentType } = await multipartBody(form, 'XX');
    expect(contentType).toBe('multipart/form-data; boundary=XX');
    const head = '--XX\r\nContent-Disposition: form-data; name="bookId"\r\n\r\nb1\r\n--XX\r\nContent-Disposition: form-data; name="picture"; filename="a%22b.png"\r\nContent-Type: image/png\r\n\r\n';
    const tail = '\r\n--XX--\r\n';
    const encoder = new TextEncoder();
    expect([...bytes]).toStrictEqual([...encoder.encode(head), 0, 255, 10, ...encoder.encode(tail)]);
  });

  it('streams the body chunk by chunk and keeps status, headers and final URL', async () => {
    const fake = installFakeBridge();
    const answer = bridgeResponse(201, ['data: {"a":', '1}\n', 'data: done\n'], [['content-type', 'text/event-stream']]);
    fake.http.fetch.mockResolvedValueOnce(answer);
    const response = await shellFetch('http://localhost:3001/lumora/chat', { method: 'POST', body: '{}' });
    expect(response.status).toBe(201);
    expect(response.headers.get('content-type')).toBe('text/event-stream');
    expect(response.url).toBe('http://localhost:3001/final');
    const reader = response.body!.getReader();
    const seen: string[] = [];
    for (let part = await reader.read(); !part.done; part = await reader.read()) seen.push(new TextDecoder().decode(part.value));
    expect(seen).toStrictEqual(['data: {"a":', '1}\n', 'data: done\n']);
  });

  it('cancelling the body reader cancels the rest of the body in the shell', async () => {
    const fake = installFakeBridge();
    const answer = bridgeResponse(200, ['one', 'two', 'three']);
    fake.http.fetch.mockResolvedValueOnce(answer);
    const reader = (await shellFetch('http://localhost:3001/x')).body!.getReader();
    await reader.read();
    await reader.cancel();
    expect(answer.cancel).toHaveBeenCalledTimes(1);
  });

  it('gives a response without a body for 204 and drops the rest in the shell', async () => {
    const fake = installFakeBridge();
    const answer = bridgeResponse(204, []);
    fake.http.fetch.mockResolvedValueOnce(answer);
    const response = await shellFetch('http://localhost:3001/x', { method: 'DELETE', body: '{}' });
    expect(response.status).toBe(204);
    expect(response.body).toBeNull();
    expect(answer.cancel).toHaveBeenCalled();
  });

  it("turns the shell's transport failures, of the request and of a body read, into the interface's error with the cause kept", async () => {
    const fake = installFakeBridge();
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.http.fetch.mockRejectedValueOnce('url not allowed on the configured scope: https://elsewhere.example/');
    const refused = await shellFetch('https://elsewhere.example/').catch((e: unknown) => e);
    expect(refused).toBeInstanceOf(ServiceUnreachableError);
    expect((refused as Error).cause).toEqual(new Error('url not allowed on the configured scope: https://elsewhere.example/'));

    const broken = bridgeResponse(200, []);
    broken.read = vi.fn(async () => Promise.reject('connection reset'));
    fake.http.fetch.mockResolvedValueOnce(broken);
    const response = await shellFetch('http://localhost:3001/x');
    const cut = await response.text().catch((e: unknown) => e);
    expect(cut).toBeInstanceOf(ServiceUnreachableError);
    expect((cut as Error).cause).toEqual(new Error('connection reset'));
    log.mockRestore();
  });
});

describe('the service\'s reachability', () => {
  it('is lost by a request that cannot reach the service and found again by the service\'s own answer, told once each', async () => {
    const fake = installFakeBridge();
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const json: [string, string][] = [['content-type', 'application/json']];
    fake.http.fetch.mockResolvedValue(bridgeResponse(200, ['{}'], json));
    await readApiResponse(await shellFetch('http://localhost:3001/start'));
    const told = vi.fn();
    const stop = subscribeServiceReachability(() => told(serviceUnreachable()));
    expect(serviceUnreachable()).toBe(false);
    fake.http.fetch.mockRejectedValue('Couldn\'t connect to server');
    await shellFetch('http://localhost:3001/a').catch(() => {});
    await shellFetch('http://localhost:3001/b').catch(() => {});
    expect(serviceUnreachable()).toBe(true);
    // A transport answer alone may be a portal's: only the reader of answers tells it is the service's.
    fake.http.fetch.mockResolvedValue(bridgeResponse(500, ['{"message":"Erreur."}'], json));
    const answer = await shellFetch('http://localhost:3001/c');
    expect(serviceUnreachable()).toBe(true);
    await readApiResponse(answer).catch(() => {});
    expect(serviceUnreachable()).toBe(false);
    expect(told.mock.calls).toEqual([[true], [false]]);
    stop();
    log.mockRestore();
  });
});

describe('events and windows', () => {
  it('passes events, payloads and labels through and hands back the unlisten function', async () => {
    const fake = installFakeBridge();
    const unlisten = vi.fn();
    fake.listen.mockImplementationOnce(async (_event, handler) => {
      handler({ event: 'oauth-callback', payload: 'ostranepennox://auth?code=1' });
      return unlisten;
    });
    const seen: unknown[] = [];
    const stop = await listen<string>('oauth-callback', (e) => seen.push(e.payload));
    expect(seen).toStrictEqual(['ostranepennox://auth?code=1']);
    stop();
    expect(unlisten).toHaveBeenCalled();

    await emit('auth-success');
    await emitTo('login', 'oauth-callback', 'u');
    expect(fake.emit).toHaveBeenCalledWith('auth-success', undefined);
    expect(fake.emitTo).toHaveBeenCalledWith('login', 'oauth-callback', 'u');
  });

  it('finds windows by label and drives them', async () => {
    const fake = installFakeBridge('main');
    fake.window.list.mockResolvedValue(['main']);
    expect(getCurrentWindow().label).toBe('main');
    expect(await getWindow('login')).toBeNull();

    const options = { url: '/login/login/', title: 'Ostrane - Connexion', width: 500, height: 900, resizable: false, center: true, decorations: true };
    const login = await createWindow('login', options);
    expect(fake.window.create).toHaveBeenCalledWith('login', options);
    await login.setFocus();
    await (await getWindow('main'))!.hide();
    await login.close();
    expect(fake.window.setFocus).toHaveBeenCalledWith('login');
    expect(fake.window.hide).toHaveBeenCalledWith('main');
    expect(fake.window.close).toHaveBeenCalledWith('login');

    fake.window.create.mockRejectedValueOnce('a window with label `login` already exists');
    await expect(createWindow('login', options)).rejects.toThrow('a window with label `login` already exists');
  });
});
