// The preview on an appliance of 300 applications: the tools that make such a list usable, the
// outcome of the checks in view wherever the list was scrolled to, and the accessibility scan
// of the states visited, at a common width and at 320 px.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import { largeDescription, largeState } from './large_appliance.mjs';
import { servePreview, text, openPage, openRestore, openDescription, hasFocus } from './preview_page.mjs';

const COUNT = 300;
const ABSENT = 7;
const PASSWORD = 'many apps';

const state = largeState(COUNT, PASSWORD);
servePreview(() => state);

// A page at this many applications, whose waits may take longer.
const openLarge = (viewport = { width: 1000, height: 800 }) => openPage({ viewport, timeout: 30_000 });

// The restore screen of a description of every application here, and ABSENT that are not.
async function openLargeRestore(page) {
  await openRestore(page);
  await openDescription(page, largeDescription(state, ABSENT), { name: 'large.json', holds: [COUNT + ABSENT, COUNT] });
}

const shownApps = (page, screen) => page.locator(`#${screen}-tree > [role="tree"] > li:not([hidden])`).evaluateAll(
  (items) => items.map((item) => item.dataset.nodeId));
const ticked = (page, screen) => page.locator(`#${screen}-tree > [role="tree"] > li > [role="treeitem"][aria-checked="true"]`).count();
const count = (page, screen) => page.locator(`#${screen}-count`).textContent();
// Whether an element stands in the window and clear of the bar at its foot.
const clearOfBar = (page, locator, screen) => locator.evaluate((el, name) => {
  const box = el.getBoundingClientRect();
  const bar = document.querySelector(`#${name} .bar`).getBoundingClientRect();
  return box.height > 0 && box.top >= 0 && box.bottom <= Math.min(bar.top, window.innerHeight) + 0.5;
}, screen);
const inView = (page, locator) => locator.evaluate((el) => {
  const box = el.getBoundingClientRect();
  return box.height > 0 && box.top >= -0.5 && box.bottom <= window.innerHeight + 0.5;
});

test('tools for a long list: filter by name or shared folder, tick all and none, count, open and close all', async () => {
  for (const screen of ['backup', 'restore']) {
    const { page, seen } = await openLarge();
    if (screen === 'restore') await openLargeRestore(page);
    assert.equal(await count(page, screen), text('preview:chosen_count', [0, COUNT]), `${screen}: nothing chosen`);
    const filter = page.getByLabel('Filter by name or shared folder', { exact: true }).and(page.locator(`#${screen}-filter`));

    const cases = [
      { name: 'by name', query: 'app029', want: ['app0290', 'app0291', 'app0292', 'app0293', 'app0294', 'app0295', 'app0296', 'app0297', 'app0298', 'app0299'] },
      { name: 'by the name shown, letter case aside', query: 'mariadb', want: ['mysql'] },
      { name: 'by shared folder', query: 'share15', want: state.apps.filter((app) => app.shares.includes('share15')).map((app) => app.name) },
      { name: 'nothing', query: 'no such thing', want: [] },
    ];
    for (const c of cases) {
      await filter.fill(c.query);
      assert.deepEqual(await shownApps(page, screen), c.want, `${screen}, ${c.name}`);
      const shown = await page.locator(`#${screen}-shown`).textContent();
      assert.equal(shown, text('preview:filter_shown', [c.want.length, COUNT]), `${screen}, ${c.name}: how many are shown, said`);
      if (!c.want.length) {
        assert.equal(await page.locator(`#${screen}-tools .filter-none`).textContent(), text('preview:filter_none', [c.query]));
      }
      await assertAccessible(page, `${screen} screen at ${COUNT}, filtered ${c.name}`);
    }

    // Tick all shown ticks those shown and no option; the count follows.
    await filter.fill('app029');
    await page.locator(`#${screen}-tick-all`).click();
    assert.equal(await ticked(page, screen), 10, `${screen}: tick all ticks the ten shown`);
    assert.equal(await count(page, screen), text('preview:chosen_count', [10, COUNT]));
    await filter.fill('');
    assert.equal((await shownApps(page, screen)).length, COUNT, `${screen}: an empty filter shows all`);
    await page.locator(`#${screen}-tick-all`).click();
    assert.equal(await count(page, screen), text('preview:chosen_count', [COUNT, COUNT]));
    assert.equal(await page.locator(`#${screen}-tree [role="group"] [role="treeitem"][aria-checked="true"]`).count(), 0,
      `${screen}: no option (no replace option above all) is ticked by tick all`);
    await page.locator(`#${screen}-announce`).filter({ hasText: text('preview:chosen_count', [COUNT, COUNT]) }).waitFor();
    await page.locator(`#${screen}-untick-all`).click();
    assert.equal(await count(page, screen), text('preview:chosen_count', [0, COUNT]));

    // Open and close all; the keyboard goes over the closed rows.
    await page.locator(`#${screen}-collapse-all`).click();
    assert.equal(await page.locator(`#${screen}-tree [role="group"]:visible`).count(), 0, `${screen}: all closed`);
    await page.locator(`#${screen}-tree [role="treeitem"]`).first().focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.closest('li').dataset.nodeId), 'surveillance');
    await assertAccessible(page, `${screen} screen at ${COUNT}, all closed`);
    await page.locator(`#${screen}-expand-all`).click();
    assert.equal(await page.locator(`#${screen}-tree [role="group"]:visible`).count(), 3, `${screen}: all open again`);

    // The keyboard moves over the rows the filter shows only.
    await filter.fill('share15');
    await page.locator(`#${screen}-tree [role="treeitem"]:visible`).first().focus();
    await page.keyboard.press('ArrowDown');
    const at = await page.evaluate(() => document.activeElement.closest('[role="tree"] > li').dataset.nodeId);
    assert.ok(state.apps.find((app) => app.name === at).shares.includes('share15'), `${screen}: Down stays among the rows shown (${at})`);
    assert.deepEqual(seen.errors, []);
    await page.close();
  }
});

test('the restore screen counts what it does not offer and lists it in a list that opens', async () => {
  const { page } = await openLarge();
  await openLargeRestore(page);
  const sent = await page.locator('#restore-sent').textContent();
  assert.ok(sent.length < 120, `a short line, not a list of ${COUNT} names: ${sent}`);
  const missing = page.locator('#restore-missing');
  assert.equal(await missing.locator('summary').textContent(), text('preview:restore_not_here', [ABSENT]));
  assert.equal(await missing.locator('li').first().isVisible(), false, 'closed at first');
  await assertAccessible(page, `restore screen at ${COUNT}, list of those not offered closed`);
  await missing.locator('summary').click();
  assert.deepEqual(await missing.locator('li').allTextContents(), Array.from({ length: ABSENT }, (_, i) => `gone0${i}`));
  await assertAccessible(page, `restore screen at ${COUNT}, list of those not offered open`);
  await page.close();
});

test('the outcome is in view wherever the list was scrolled to', async () => {
  for (const viewport of [{ width: 1000, height: 800 }, { width: 320, height: 640 }]) {
    for (const screen of ['backup', 'restore']) {
      const where = `${screen} at ${COUNT}, ${viewport.width} px`;
      const { page, seen } = await openLarge(viewport);
      if (screen === 'restore') await openLargeRestore(page);
      // The last application ticked, far down the list, then the database's password far up.
      const last = page.locator(`#${screen}-tree > [role="tree"] > li`).last();
      await last.getByRole('treeitem').first().locator('.label').click();
      const mysql = page.locator(`#${screen}-tree > [role="tree"] > li[data-node-id="mysql"]`);
      await mysql.getByRole('treeitem').first().locator('.label').click();
      const field = mysql.locator('input[name="mysql_pwd"]');
      // Asked for at the field, which stands clear of the bar.
      await page.locator(`#${screen}-run`).click();
      await page.locator(`#${screen}-tree [aria-invalid="true"]`).waitFor();
      assert.equal(await hasFocus(field), true, `${where}: the empty field has the focus`);
      assert.equal(await clearOfBar(page, field, screen), true, `${where}: and is in view, above the bar`);
      // The keyboard's last row, too, scrolls above the bar.
      await mysql.getByRole('treeitem').first().focus();
      await page.keyboard.press('End');
      assert.equal(await clearOfBar(page, page.locator(':focus'), screen), true, `${where}: the last row is focused above the bar`);
      await field.fill(PASSWORD);
      await field.press('Enter');
      const verdict = page.locator(`#${screen}-status-list li:not(.info)`).last();
      await verdict.filter({ hasText: text(`precheck:${screen}_ready`) }).waitFor();
      assert.equal(await inView(page, verdict), true, `${where}: the verdict is in view`);
      assert.equal(await inView(page, mysql.locator('.row-result')), true, `${where}: and the result at the row`);
      assert.equal(await inView(page, page.locator(`#${screen}-run`)), true, `${where}: and the button`);
      // Far down the list, the verdict of a fresh run is in view as well.
      await last.scrollIntoViewIfNeeded();
      await page.locator(`#${screen}-run`).click();
      await verdict.filter({ hasText: text(`precheck:${screen}_ready`) }).waitFor();
      assert.equal(await inView(page, verdict), true, `${where}: the verdict is in view at the foot of the list`);
      await assertAccessible(page, `${where}, checks passed`);
      assert.deepEqual(seen.errors, [], where);
      await page.close();
    }
  }
});
