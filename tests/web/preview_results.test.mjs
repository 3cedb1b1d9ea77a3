// The results of the checks: at their rows, in lines that name the field, the check and the next
// step, and none with nothing ticked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  PASSWORD, text, NAME, servePreview, withAppliance, openPage, openRestore, appItem, passwordField,
  clickName, checkRequests, outcome, statusParts, rowResult, descriptionOf, envelope,
  hasFocus,
} from './preview_page.mjs';

servePreview();

test('each check\'s result stands at its application\'s row, and the verdict names the application', async () => {
  await withAppliance({ markers: { Gardeon: true } }, async () => {
    const { page } = await openPage();
    await openRestore(page);
    await clickName(page, 'restore', 'mysql');
    await clickName(page, 'restore', 'surveillance');
    await passwordField(page, 'restore').fill(PASSWORD);
    await page.locator('#restore-run').click();
    await outcome(page, 'restore');
    assert.deepEqual(await rowResult(page, 'restore', 'mysql').textContent(), `${text('preview:passed')} ${text('precheck:mysql_ok')}`);
    assert.deepEqual(await rowResult(page, 'restore', 'surveillance').textContent(),
      `${text('preview:failed')} ${text('error:4483')} ${text('next:4483')}`);
    assert.ok((await descriptionOf(appItem(page, 'restore', 'surveillance'))).includes(text('error:4483')),
      'a screen reader on the row hears its result');
    assert.equal(await rowResult(page, 'restore', 'notes').isVisible(), false, 'a row without a check has no result');
    assert.deepEqual((await statusParts(page, 'restore')).map((line) => line.app), [`${NAME.surveillance}:`, `${NAME.mysql}:`, null]);
    await assertAccessible(page, 'restore screen, results at the rows');
    await page.close();
  });
});

test('error lines name the field, the check and the next step', async () => {
  const cases = [
    { name: 'a refused password parameter', method: 'mysql_check', status: 200, body: envelope(120, { name: 'mysql_pwd', reason: 'type' }),
      want: text('error:120_param', [text('param:mysql_pwd')]), atField: true },
    { name: 'a password too large for the web server', method: 'mysql_check', status: 413, body: envelope(413),
      want: text('error:413'), next: text('next:413'), atField: true },
    { name: 'the volume check', method: 'mysql_check', status: 200, body: envelope(4485), want: text('error:4485'), next: text('next:4485') },
    { name: 'the web server failing', method: 'mysql_check', status: 500, body: envelope(500), want: text('error:500'), next: text('next:500') },
  ];
  for (const c of cases) {
    const { page } = await openPage({
      route: (p) => p.route((url) => url.searchParams.get('method') === c.method,
        (route) => route.fulfill({ status: c.status, contentType: 'application/json', body: JSON.stringify(c.body) })),
    });
    await clickName(page, 'backup', 'mysql');
    await passwordField(page, 'backup').fill(PASSWORD);
    await page.locator('#backup-run').click();
    await outcome(page, 'backup');
    const [line] = await statusParts(page, 'backup');
    // The bar says what failed; what to do stands once, where the problem is.
    assert.deepEqual(line, { word: text('preview:failed'), app: `${NAME.mysql}:`, text: c.want, next: null }, c.name);
    assert.ok(!line.text.includes('mysql_pwd'), `${c.name}: the field by its label, not its parameter`);
    const atRow = [c.want, c.next].filter(Boolean).join(' ');
    assert.ok(!/log says why/.test(atRow), `${c.name}: no pointer to a log the reader cannot read`);
    const field = passwordField(page, 'backup');
    assert.equal(await field.getAttribute('aria-invalid'), c.atField ? 'true' : null, `${c.name}: ${c.atField ? '' : 'not '}shown at the field`);
    if (c.atField) {
      assert.equal(await page.locator('#backup-tree [data-node-id="mysql"] .field-error').textContent(), atRow, `${c.name}: the message at the field`);
      assert.equal(await rowResult(page, 'backup', 'mysql').isVisible(), false, `${c.name}: and not again at the row`);
      assert.equal(await hasFocus(field), true, `${c.name}: the field has the focus`);
    } else {
      assert.equal(await rowResult(page, 'backup', 'mysql').textContent(), `${text('preview:failed')} ${atRow}`, `${c.name}: the message at the row`);
    }
    await assertAccessible(page, `backup screen, ${c.name}`);
    await page.close();
  }

  // Two checks that fail alike: each line says which check it is.
  const { page } = await openPage({
    route: (p) => p.route((url) => /_check$/.test(url.searchParams.get('method') ?? ''),
      (route) => route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify(envelope(500)) })),
  });
  await clickName(page, 'backup', 'mysql');
  await clickName(page, 'backup', 'surveillance');
  await passwordField(page, 'backup').fill(PASSWORD);
  await page.locator('#backup-run').click();
  await outcome(page, 'backup');
  const lines = await page.locator('#backup-status-list li.failed').allTextContents();
  assert.equal(lines.length, 3, `two failed checks and the verdict: ${lines}`);
  assert.equal(new Set(lines).size, lines.length, `no two lines alike: ${lines}`);
  assert.ok(lines[0].includes(NAME.surveillance) && lines[1].includes(NAME.mysql), `each names its check: ${lines}`);
  await assertAccessible(page, 'backup screen, two checks failed alike');
  await page.close();
});

test('with nothing ticked nothing passes and nothing is sent', async () => {
  for (const screen of ['backup', 'restore']) {
    const { page, seen } = await openPage();
    if (screen === 'restore') await openRestore(page);
    await page.locator(`#${screen}-run`).click();
    assert.deepEqual(await outcome(page, screen), [text('preview:nothing_chosen')], screen);
    assert.equal(await page.locator(`#${screen}-status-list li.failed`).count(), 1, `${screen}: said as a failure`);
    assert.equal(checkRequests(seen).length, 0, `${screen}: no check sent`);
    await assertAccessible(page, `${screen} screen, nothing ticked`);
    await page.close();
  }
});
