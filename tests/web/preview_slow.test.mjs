// Slow answers in any order: the checks of one backup and the list of the next one picked
// meanwhile. Whichever comes first, every control follows the screen's state: the button cannot
// be pressed while the tree loads, is busy while the checks of the tree shown run, nothing of
// the old checks reaches the new tree, and that they were dropped is said.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  PASSWORD, text, EXAMPLES, servePreview, openPage, openRestore, passwordField, clickName,
  statusLines, checkRequests, buttonState, holdRequests, shownRowResults, takeSpoken, untilSpoken,
} from './preview_page.mjs';

servePreview();

// The second example backup, as this appliance offers it (wiki is not installed here).
const OFFICE_ROWS = 3;

async function screenState(page) {
  return {
    // Disabled or busy alike: the focus after a check is another test's.
    pressable: await buttonState(page, 'restore') === 'enabled',
    tree: await page.locator('#restore-tree').getAttribute('data-state'),
    lines: await statusLines(page, 'restore'),
    results: await shownRowResults(page, 'restore'),
  };
}

// The next backup loading, the checks of the one before dropped, and said to be.
const DROPPED = text('precheck:dropped', ['Restore']);
const LOADING = { pressable: false, tree: 'loading', lines: [DROPPED], results: 0 };
const LOADED = { pressable: true, tree: 'ready', lines: [text('preview:tree_loaded', [OFFICE_ROWS])], results: 0 };
const RUNNING = { pressable: false, tree: 'ready', lines: [text('preview:checking')], results: 0 };

test('slow answers in either order leave every control as the screen\'s state says', async (t) => {
  // Each step: what happens, then the state the screen is in. "check" is Gardeon's check on the
  // first backup, "list" the list of the second backup, "new check" the database's check on it.
  const cases = [
    { name: 'the old check answers first, while the next list loads',
      steps: [['pick', LOADING], ['check', LOADING], ['list', LOADED]] },
    { name: 'the next list answers first, then the old check',
      steps: [['pick', LOADING], ['list', LOADED], ['check', LOADED]] },
    { name: 'the old check answers while the new tree\'s own checks run',
      steps: [['pick', LOADING], ['list', LOADED], ['run', RUNNING], ['press again', RUNNING], ['check', RUNNING],
        ['new check', { pressable: true, tree: 'ready', lines: [text('precheck:mysql_ok'), text('precheck:restore_ready')], results: 1 }]] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { page, seen } = await openPage();
      await openRestore(page);
      const checks = await holdRequests(page, (url) => /_check$/.test(url.searchParams.get('method') ?? ''));
      const lists = await holdRequests(page, (url) => url.searchParams.get('method') === 'list');
      await clickName(page, 'restore', 'surveillance');
      await page.locator('#restore-run').click();
      await checks.until(1);
      assert.deepEqual(await screenState(page), RUNNING, `${c.name}: the first check runs`);
      const act = {
        pick: async () => {
          await takeSpoken(page);
          await page.getByLabel('Backup', { exact: true }).selectOption({ label: EXAMPLES[1].title });
          await untilSpoken(page, DROPPED);
        },
        // What the page does with the old answer, it does at once: a moment shows it.
        check: async () => {
          await checks.release(0);
          await page.waitForTimeout(200);
        },
        list: async () => {
          await lists.until(1);
          await lists.release(0);
          await page.locator('#restore-tree[data-state="ready"]').waitFor();
        },
        run: async () => {
          await clickName(page, 'restore', 'mysql');
          await passwordField(page, 'restore').fill(PASSWORD);
          await page.locator('#restore-run').click();
          await checks.until(2);
        },
        'press again': async () => {
          await page.locator('#restore-run').click({ force: true });
          await passwordField(page, 'restore').press('Enter');
        },
        'new check': async () => {
          await checks.release(1);
          await page.locator('#restore-run:enabled:not([aria-disabled])').waitFor();
        },
      };
      for (const [step, want] of c.steps) {
        await act[step]();
        assert.deepEqual(await screenState(page), want, `${c.name}: after "${step}"`);
        await assertAccessible(page, `restore screen, slow answers (${c.name}, after "${step}")`);
      }
      assert.equal(checkRequests(seen).length, c.steps.some(([step]) => step === 'run') ? 2 : 1,
        `${c.name}: a busy button sends nothing`);
      assert.deepEqual(seen.errors, [], c.name);
      await page.close();
    });
  }
});
