// The page at narrow widths and in the dark scheme, and the accessibility scan itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  text, servePreview, openPage, openRestore, passwordField, clickName, timesShown, outcome,
} from './preview_page.mjs';

servePreview();

test('the page reflows at 400 and 320 pixels wide, in light and dark', async () => {
  for (const width of [400, 320]) {
    for (const colorScheme of ['light', 'dark']) {
      const { page } = await openPage({ viewport: { width, height: 640 }, colorScheme });
      for (const screen of ['backup', 'restore']) {
        if (screen === 'restore') await openRestore(page);
        await clickName(page, screen, 'mysql');
        const where = `${screen} at ${width} px, ${colorScheme}`;
        const overflow = await page.evaluate((w) => {
          const wide = [...document.querySelectorAll('body *')].filter((el) => {
            if (el.closest('.visually-hidden')) return false;
            const box = el.getBoundingClientRect();
            return box.width > 0 && box.right > w + 0.5;
          });
          return { scroll: document.documentElement.scrollWidth, wide: wide.slice(0, 5).map((el) => el.id || el.className || el.tagName) };
        }, width);
        assert.deepEqual(overflow, { scroll: width, wide: [] }, `${where}: nothing wider than the window`);
        const field = await passwordField(page, screen).boundingBox();
        assert.ok(field.x + field.width <= width, `${where}: the password field fits`);
        await assertAccessible(page, where);
      }
      if (colorScheme === 'dark') {
        const background = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
        assert.equal(background, 'rgb(22, 24, 27)', 'a dark scheme for a dark preference');
      }
      await page.close();
    }
  }
});

test('the accessibility scan finds a violation when there is one', async () => {
  const { page } = await openPage();
  await page.evaluate(() => {
    document.querySelector('#backup-tree [role="tree"]').removeAttribute('aria-label');
    document.querySelector('#backup-run').textContent = '';
  });
  await assert.rejects(assertAccessible(page, 'a broken page'), /button-name/);
  await page.close();
});

test('at 320 pixels one failed check leaves the list in view: a short bar, each sentence where it belongs', async () => {
  for (const screen of ['backup', 'restore']) {
    const { page } = await openPage({ viewport: { width: 320, height: 640 } });
    if (screen === 'restore') await openRestore(page);
    await clickName(page, screen, 'mysql');
    await passwordField(page, screen).fill('not the password');
    await passwordField(page, screen).press('Enter');
    await outcome(page, screen);
    const share = await page.evaluate((name) => document.querySelector(`#${name} .bar`).offsetHeight / window.innerHeight, screen);
    assert.ok(share <= 0.25, `${screen}: the bar takes ${(share * 100).toFixed(0)}% of the window's height`);
    assert.ok(await timesShown(page, text('error:4482')) <= 2, `${screen}: the failure stands at the field and in the bar, not three times`);
    assert.equal(await timesShown(page, text('next:4482')), 1, `${screen}: what to do stands once, at the field`);
    await assertAccessible(page, `${screen} at 320 px, a failed check`);
    await page.close();
  }
});
