// The page at narrow widths and in the dark scheme, and the accessibility scan itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  PASSWORD, text, servePreview, openPage, openRestore, passwordField, clickName, timesShown, outcome, optionById, tick,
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

test('at 320 pixels and at 200% zoom the bar holds the button, the count and a one-line verdict, in a quarter of the height', async () => {
  const states = [
    { name: 'two checks, one failed', screen: 'backup', tick: ['surveillance', 'mysql'], password: 'not the password',
      verdict: 'precheck:backup_blocked_short', word: 'preview:failed', atField: 'error:4482' },
    { name: 'a restore that passes and replaces', screen: 'restore', tick: ['mysql'], password: PASSWORD,
      replace: ['photo', 'mysql'], verdict: 'precheck:restore_ready_replacing_short', word: 'preview:passed' },
  ];
  // 200% zoom of a 1280 x 800 window is 640 x 400 CSS pixels.
  for (const viewport of [{ width: 320, height: 568 }, { width: 640, height: 400 }]) {
    for (const c of states) {
      const where = `${c.name}, ${viewport.width} x ${viewport.height}`;
      const { page } = await openPage({ viewport });
      if (c.screen === 'restore') await openRestore(page);
      for (const app of c.tick) await clickName(page, c.screen, app);
      for (const app of c.replace ?? []) await tick(optionById(page, c.screen, app, `${app}_overwrite`));
      await passwordField(page, c.screen).fill(c.password);
      await page.locator(`#${c.screen}-run`).click();
      if (c.replace) await page.getByRole('dialog').getByRole('button', { name: 'Replace and restore' }).click();
      await outcome(page, c.screen);
      // Seen from the top of the list, which is taller than the window.
      await page.locator(`#${c.screen}-tree`).evaluate((tree) => tree.scrollIntoView({ block: 'start' }));
      const bar = await page.evaluate((name) => {
        const box = document.querySelector(`#${name} .bar`);
        const lines = [...box.querySelectorAll('li')].filter((line) => line.getClientRects().length > 0);
        const rect = box.getBoundingClientRect();
        return {
          sticky: getComputedStyle(box).position === 'sticky',
          inView: rect.top >= 0 && rect.bottom <= window.innerHeight + 0.5,
          share: rect.height / window.innerHeight,
          lines: lines.map((line) => line.innerText.replace(/\s+/g, ' ').trim()),
          oneLine: lines.every((line) => line.getBoundingClientRect().height < 2 * parseFloat(getComputedStyle(line).lineHeight)),
          run: box.querySelector('button').checkVisibility() && box.querySelector('.count').checkVisibility(),
        };
      }, c.screen);
      assert.equal(bar.sticky, true, `${where}: the bar stays at the foot of the window`);
      assert.equal(bar.inView, true, `${where}: and is in view with the list scrolled to its top`);
      assert.ok(bar.share <= 0.25, `${where}: the bar takes ${(bar.share * 100).toFixed(0)}% of the window's height`);
      assert.equal(bar.run, true, `${where}: with the button and the count`);
      assert.deepEqual(bar.lines, [`${text(c.word)} ${text(c.verdict)}`], `${where}: and one line, the verdict`);
      assert.equal(bar.oneLine, true, `${where}: on one line`);
      if (c.atField) {
        assert.equal(await timesShown(page, text(c.atField)), 1, `${where}: the failure stands at its field`);
        assert.equal(await timesShown(page, text(`next:${c.atField.split(':')[1]}`)), 1, `${where}: with what to do`);
      }
      await assertAccessible(page, `${c.screen} at ${viewport.width} x ${viewport.height}, ${c.name}`);
      await page.close();
    }
  }
});
