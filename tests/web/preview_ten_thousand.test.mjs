// The preview on an appliance of ten thousand applications, driven by the keyboard: every row
// reached, each tree item telling a screen reader its place among all those shown, icons asked
// for only as their rows come into view, and no accessibility violation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible, accessibleNodes } from './accessibility.mjs';
import { largeDescription, largeState } from './large_appliance.mjs';
import { servePreview, text, openPage, openRestore, openDescription, hasFocus, untilSpoken } from './preview_page.mjs';

const COUNT = 10_000;
const ABSENT = 5;
const state = largeState(COUNT, 'ten thousand');
servePreview(() => state);

// The focused tree item as Chromium's accessibility tree has it, and its place as it says it.
async function focusedItem(page, screen) {
  const items = await accessibleNodes(page, `#${screen}-tree`, 'treeitem');
  const focused = items.filter((item) => item.properties.focused);
  assert.equal(focused.length, 1, `${screen}: one focused tree item in the accessibility tree`);
  const place = await page.evaluate(() => ({
    at: Number(document.activeElement.getAttribute('aria-posinset')),
    of: Number(document.activeElement.getAttribute('aria-setsize')),
  }));
  return { name: focused[0].name, level: focused[0].properties.level, ...place };
}

const icons = (seen) => seen.requests.filter((request) => request.url().includes('method=get_icon')).length;

test('ten thousand applications: the keyboard reaches every row, the place of each is said, icons come as they are seen', async () => {
  const { page, seen } = await openPage({ viewport: { width: 1000, height: 800 }, timeout: 60_000 });
  await page.waitForTimeout(500);
  assert.ok(icons(seen) < 100, `only the icons of the rows in view are asked for: ${icons(seen)}`);

  for (const screen of ['backup', 'restore']) {
    if (screen === 'restore') {
      await openRestore(page);
      await openDescription(page, largeDescription(state, ABSENT), { name: 'all.json', holds: [COUNT + ABSENT, COUNT] });
    }
    const tree = page.locator(`#${screen}-tree`);
    // The rows above the first application without rows of its own (app0003); from there on,
    // one row an application.
    const above = await tree.locator('[role="treeitem"]').evaluateAll((items) => items.findIndex((item) => item.closest('li').dataset.nodeId === 'app0003'));
    const down = 3 + 120 - above;
    await tree.locator('[role="treeitem"][tabindex="0"]').focus();
    const steps = [
      { keys: ['End'], want: { name: 'app9999', level: 1, at: COUNT, of: COUNT } },
      { keys: ['ArrowUp'], want: { name: 'app9998', level: 1, at: COUNT - 1, of: COUNT } },
      { keys: ['Home'], want: { name: text('backup:vistrel'), level: 1, at: 1, of: COUNT } },
      // Down past the rows first put in the page.
      { keys: Array(120).fill('ArrowDown'), want: { name: `app${String(down).padStart(4, '0')}`, level: 1, at: down + 1, of: COUNT } },
    ];
    for (const { keys, want } of steps) {
      for (const key of keys) await page.keyboard.press(key);
      assert.deepEqual(await focusedItem(page, screen), want, `${screen}: after ${keys[0]}${keys.length > 1 ? ` x${keys.length}` : ''}`);
    }
    await page.keyboard.press('Space');
    assert.equal(await page.locator(`#${screen}-count`).textContent(), text('preview:chosen_count', [1, COUNT]), `${screen}: Space ticks`);

    // The filter: typed, the tree holds what it finds; emptied, all again.
    const filter = page.locator(`#${screen}-filter`);
    await filter.focus();
    await page.keyboard.type('app5000');
    assert.equal(await page.locator(`#${screen}-shown`).textContent(), text('preview:filter_shown', [1, COUNT]));
    await tree.locator('[role="treeitem"][tabindex="0"]').focus();
    assert.deepEqual(await focusedItem(page, screen), { name: 'app5000', level: 1, at: 1, of: 1 }, `${screen}: the one found`);
    await page.keyboard.press('Space');
    await filter.focus();
    for (let i = 0; i < 'app5000'.length; i += 1) await page.keyboard.press('Backspace');
    await untilSpoken(page, text('preview:filter_all', [COUNT]));
    await tree.locator('[role="treeitem"][tabindex="0"]').focus();
    assert.deepEqual(await focusedItem(page, screen), { name: 'app5000', level: 1, at: 5001, of: COUNT },
      `${screen}: the filter emptied, the row keeps its place among all`);
    assert.equal(await page.locator(`#${screen}-count`).textContent(), text('preview:chosen_count', [2, COUNT]));
    await page.keyboard.press('End');
    assert.equal(await hasFocus(tree.getByRole('treeitem', { name: 'app9999', exact: true })), true, `${screen}: End again`);
    await assertAccessible(page, `${screen} screen at ${COUNT} applications, driven by the keyboard`);
  }
  assert.ok(icons(seen) < 400, `icons asked for as rows came into view, not all: ${icons(seen)}`);
  assert.deepEqual(seen.errors, []);
  await page.close();
});
