// The keyboard alone, on both screens.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  PASSWORD, text, example, NAME, appliance, servePreview, openPage, settled, openRestore, topRows, appItem, state,
  checkRequests, outcome, takeSpoken, untilSpoken,
} from './preview_page.mjs';

servePreview();

test('the keyboard alone reaches, ticks, fills in and runs everything', async () => {
  const { page, seen } = await openPage();
  const focusedName = () => page.evaluate(() => {
    const el = document.activeElement;
    const label = el.getAttribute('aria-labelledby');
    if (label) return document.getElementById(label).textContent;
    return el.getAttribute('aria-label') ?? el.labels?.[0]?.textContent ?? el.textContent;
  });
  // Tab from the top: the two links, the list tools, then the tree, as one stop on its first
  // application.
  const stops = [];
  for (let i = 0; i < 8; i += 1) {
    await page.keyboard.press('Tab');
    stops.push(await focusedName());
  }
  assert.deepEqual(stops, ['Backup', 'Restore', 'Filter by name or shared folder', 'Tick all shown', 'Untick all shown',
    'Open all', 'Close all', NAME.photo], 'Tab reaches the tools, then the tree');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focusedName(), text('backup:blog'), 'Down goes to the first child');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focusedName(), NAME.photo, 'Left goes to the parent');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await appItem(page, 'backup', 'photo').getAttribute('aria-expanded'), 'false', 'Left closes it');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focusedName(), NAME.surveillance, 'Down skips the closed rows');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowRight');
  assert.equal(await appItem(page, 'backup', 'photo').getAttribute('aria-expanded'), 'true', 'Right opens it');
  await page.keyboard.press('End');
  assert.equal(await focusedName(), NAME.notes, 'End goes to the last row');
  await page.keyboard.press('Home');
  assert.equal(await focusedName(), NAME.photo, 'Home to the first');

  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown']) await page.keyboard.press(key);
  assert.equal(await focusedName(), NAME.mysql, 'down to the database');
  await page.keyboard.press('Space');
  assert.equal(await state(appItem(page, 'backup', 'mysql')), 'true', 'Space ticks');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focusedName(), text('common:password'), 'Down enters the password field');
  await page.keyboard.type(PASSWORD);
  await page.keyboard.press('ArrowUp');
  assert.equal(await focusedName(), NAME.mysql, 'Up leaves the field');
  await page.keyboard.press('Tab');
  assert.equal(await focusedName(), text('common:password'), 'Tab from the ticked database reaches its password field');
  await page.keyboard.press('Tab');
  assert.equal(await focusedName(), text('preview:show_password'), 'then the control that shows the password');
  await page.keyboard.press('Tab');
  assert.equal(await focusedName(), 'Back up', 'then Tab leaves the tree for the button');
  await page.keyboard.press('Enter');
  assert.deepEqual(await outcome(page, 'backup'), [text('precheck:mysql_ok'), text('precheck:backup_ready')]);
  const checks = checkRequests(seen);
  assert.deepEqual(checks.map((r) => JSON.parse(r.postData())), [{ mysql_pwd: PASSWORD }]);
  for (const request of seen.requests) assert.ok(!decodeURIComponent(request.url()).includes(PASSWORD), 'no password in a URL');

  await page.close();

  // The restore screen by its link, and another example picked with the keyboard.
  const { page: again, seen: seenAgain } = await openPage();
  await again.keyboard.press('Tab');
  await again.keyboard.press('Tab');
  await again.keyboard.press('Enter');
  await settled(again, 'restore');
  assert.equal(await again.evaluate(() => document.activeElement.id), 'restore-title', 'the screen\'s heading takes the focus');
  await again.keyboard.press('Tab');
  assert.equal(await again.evaluate(() => document.activeElement.id), 'restore-source');
  await again.keyboard.press('ArrowDown');
  const office = example('office.json');
  await again.locator('#restore-sent').filter({ hasText: text('preview:restore_holds', [office.length, office.length - 1]) }).waitFor();
  await settled(again, 'restore');
  assert.deepEqual(await topRows(again, 'restore'), ['notes', 'calendar', 'mysql'], 'the second example, chosen by keyboard');
  const restoreStops = [];
  for (let i = 0; i < 8; i += 1) {
    await again.keyboard.press('Tab');
    restoreStops.push(await again.evaluate(() => document.activeElement.closest('[role="tree"] li')?.dataset.nodeId ?? document.activeElement.id
      ?? document.activeElement.tagName));
  }
  assert.deepEqual(restoreStops, ['restore-file', 'restore-missing-count', 'restore-filter', 'restore-tick-all', 'restore-untick-all', 'restore-expand-all',
    'restore-collapse-all', 'notes'], 'past the file field, the list of what is not offered, the tools, and the tree');
  await assertAccessible(again, 'restore screen, second example');
  assert.deepEqual([...seen.errors, ...seenAgain.errors], []);
  await again.close();
});

test('each screen\'s filter, from the one template of the tools: emptied with Backspace or with Escape, it says that all are shown', async () => {
  const page = (await openPage()).page;
  const html = await (await fetch(new URL('index.html', appliance.url))).text();
  assert.equal(html.split('Filter by name or shared folder').length - 1, 1, 'the page words its tools once, for both screens');
  for (const screen of ['backup', 'restore']) {
    if (screen === 'restore') await openRestore(page);
    const rows = (await topRows(page, screen)).length;
    const filter = page.locator(`#${screen}`).getByLabel('Filter by name or shared folder', { exact: true });
    assert.equal(await filter.getAttribute('id'), `${screen}-filter`, `${screen}: the screen's own filter, labelled`);
    for (const [how, empty] of [['Backspace', (f) => f.press('Backspace')], ['Escape', (f) => f.press('Escape')]]) {
      await filter.focus();
      await page.keyboard.type(how === 'Backspace' ? 'n' : 'note');
      await page.locator(`#${screen}-shown`).filter({ hasText: /^\d+ of \d+ shown/ }).waitFor();
      await takeSpoken(page);
      await empty(filter);
      assert.equal(await filter.inputValue(), '', `${screen}, ${how}: the filter is empty`);
      assert.equal((await topRows(page, screen)).length, rows, `${screen}, ${how}: every application is shown again`);
      await untilSpoken(page, text('preview:filter_all', [rows]));
    }
    await assertAccessible(page, `${screen} screen, the filter emptied`);
  }
  await page.close();
});
