// A list that fails: every answer it can get has its sentence, where the tree would stand.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  text, servePreview, openPage, holderLine, timesShown, envelope,
} from './preview_page.mjs';

servePreview();

test('every answer the page can get has its sentence', async () => {
  const cases = [
    ...[400, 404, 405, 415].map((code) => ({ name: `host ${code}`, status: code, body: envelope(code), want: text(`error:${code}`) })),
    // With what to do next, where there is something.
    ...[413, 500].map((code) => ({ name: `host ${code}`, status: code, body: envelope(code), want: `${text(`error:${code}`)} ${text(`next:${code}`)}` })),
    { name: 'module 4401', status: 200, body: envelope(4401), want: text('error:4401') },
    { name: 'parameter error', status: 200, body: envelope(120, { name: 'node', reason: 'type' }), want: text('error:120_param', [text('param:node')]) },
    { name: 'no envelope', status: 502, body: 'Bad Gateway', want: text('error:http', ['502']) },
    { name: 'no server', abort: true, want: `${text('error:network')} ${text('next:network')}` },
  ];
  for (const c of cases) {
    const { page } = await openPage({
      route: (p) => p.route((url) => url.searchParams.get('method') === 'list', (route) => (c.abort ? route.abort() : route.fulfill({
        status: c.status,
        contentType: typeof c.body === 'string' ? 'text/plain' : 'application/json',
        body: typeof c.body === 'string' ? c.body : JSON.stringify(c.body),
      }))),
    });
    assert.deepEqual(await holderLine(page, 'backup'), { role: 'alert', text: c.want }, c.name);
    assert.equal(await timesShown(page, c.want), 1, `${c.name}: said once`);
    await assertAccessible(page, `backup screen, ${c.name}`);
    await page.close();
  }
});
