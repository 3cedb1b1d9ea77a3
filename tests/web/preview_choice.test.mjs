// Results that belong to the choice they were made for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  PASSWORD, text, EXAMPLES, servePreview, openPage, settled, openRestore, appItem, optionItem,
  tick, passwordField, clickName, statusLines, checkRequests, outcome, shownRowResults, holdRequests,
} from './preview_page.mjs';

servePreview();

test('results belong to the choice they were made for: any change marks them out of date', async () => {
  const first = (page, screen) => appItem(page, screen, screen === 'backup' ? 'notes' : 'calendar');
  const cases = [
    { name: 'the database unticked, Gardeon ticked', change: async (page) => {
      await tick(appItem(page, 'backup', 'mysql'));
      await tick(appItem(page, 'backup', 'surveillance'));
    } },
    { name: 'another application ticked', change: (page) => tick(first(page, 'backup')) },
    { name: 'an option ticked', change: (page) => tick(optionItem(page, 'backup', 'photo', 'backup:blog')) },
    { name: 'the password changed', change: (page) => passwordField(page, 'backup').pressSequentially('x') },
    { name: 'the space bar on a row', change: async (page) => {
      await first(page, 'backup').focus();
      await page.keyboard.press('Space');
    } },
    { name: 'tick all', change: (page) => page.locator('#backup-tick-all').click() },
    { name: 'untick all', change: (page) => page.locator('#backup-untick-all').click() },
    { name: 'restore: a replace option ticked', screen: 'restore', change: (page) => tick(optionItem(page, 'restore', 'photo', 'label:restore:photo_overwrite')) },
    { name: 'restore: another backup picked', screen: 'restore', gone: true,
      change: (page) => page.getByLabel('Backup', { exact: true }).selectOption({ label: EXAMPLES[1].title }) },
  ];
  for (const c of cases) {
    const screen = c.screen ?? 'backup';
    const { page, seen } = await openPage();
    if (screen === 'restore') await openRestore(page);
    await clickName(page, screen, 'mysql');
    await passwordField(page, screen).fill(PASSWORD);
    await page.locator(`#${screen}-run`).click();
    assert.equal((await outcome(page, screen)).at(-1), text(`precheck:${screen}_ready`), `${c.name}: ready before the change`);
    assert.equal(await shownRowResults(page, screen), 1, `${c.name}: the result stands at its row`);
    const sent = checkRequests(seen).length;

    await c.change(page);
    if (c.gone) await settled(page, screen);
    const lines = await statusLines(page, screen);
    assert.ok(!lines.includes(text(`precheck:${screen}_ready`)), `${c.name}: no verdict for a choice that was not checked: ${lines}`);
    assert.ok(!lines.includes(text('precheck:mysql_ok')), `${c.name}: nor a result that belonged to the old choice`);
    if (!c.gone) {
      const button = screen === 'backup' ? 'Back up' : 'Restore';
      assert.deepEqual(lines, [text('precheck:stale', [button])], `${c.name}: said to be out of date`);
      await page.locator(`#${screen}-announce`).filter({ hasText: text('precheck:stale', [button]) }).waitFor();
    }
    assert.equal(await shownRowResults(page, screen), 0, `${c.name}: the row results are gone`);
    assert.equal(checkRequests(seen).length, sent, `${c.name}: nothing more was sent`);
    await assertAccessible(page, `${screen} screen, results out of date (${c.name})`);
    assert.deepEqual(seen.errors, [], c.name);
    await page.close();
  }

  // A change while the checks run: their answer comes for the old choice and is not shown.
  const { page } = await openPage();
  const checks = await holdRequests(page, (url) => url.searchParams.get('method') === 'mysql_check');
  await clickName(page, 'backup', 'mysql');
  await passwordField(page, 'backup').fill(PASSWORD);
  await page.locator('#backup-run').click();
  await page.locator('#backup-status-list').filter({ hasText: text('preview:checking') }).waitFor();
  await tick(appItem(page, 'backup', 'surveillance'));
  await checks.until(1);
  await checks.release(0);
  await page.locator('#backup-run:enabled').waitFor();
  assert.deepEqual(await statusLines(page, 'backup'), [text('precheck:stale', ['Back up'])], 'checks that end after a change say nothing about it');
  assert.equal(await shownRowResults(page, 'backup'), 0);
  await page.close();
});
