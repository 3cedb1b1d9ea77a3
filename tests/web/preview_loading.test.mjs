// A tree that is loading, one that cannot be loaded, and a web server that is gone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  text, STATE, BACKUP_ROWS, RESTORE_ROWS, appliance, servePreview, withAppliance, openPage,
  settled, openRestore, topRows, holderLine, timesShown, holdRequests,
} from './preview_page.mjs';

servePreview();

test('while the tree loads the buttons wait and the page says it is loading; a failure offers to try again', async () => {
  let lists;
  const { page } = await openPage({
    ready: false,
    route: async (p) => { lists = await holdRequests(p, (url) => url.searchParams.get('method') === 'list'); },
  });
  const holder = page.locator('#backup-tree');
  await page.locator('#backup-tree .spinner').waitFor();
  assert.equal(await holder.getAttribute('aria-busy'), 'true', 'loading: the tree is busy');
  assert.equal(await page.locator('#backup-run').isDisabled(), true, 'loading: Back up waits');
  assert.deepEqual(await holderLine(page, 'backup'), { role: 'status', text: text('preview:loading') }, 'loading: said in words, and announced');
  assert.equal(await timesShown(page, text('preview:loading')), 1, 'loading: said once');
  assert.equal(await page.locator('#backup-keys').isVisible(), false, 'loading: no keyboard hint for a tree that is not there');
  await assertAccessible(page, 'backup screen, loading');
  await lists.until(1);
  await lists.release(0);
  await settled(page, 'backup');
  assert.equal(await page.locator('#backup-run').isEnabled(), true, 'loaded: Back up can be pressed');
  assert.equal(await holder.getAttribute('aria-busy'), null);
  await page.close();

  await withAppliance({ state: { faults: { app_list: true } } }, async () => {
    const { page: failing } = await openPage();
    assert.equal(await failing.locator('#backup-tree').getAttribute('data-state'), 'failed');
    assert.deepEqual(await holderLine(failing, 'backup'), { role: 'alert', text: text('error:4401') }, 'the failure stands where the tree would, and is announced');
    assert.equal(await timesShown(failing, text('error:4401')), 1, 'failed: said once');
    assert.equal(await failing.locator('#backup-keys').isVisible(), false, 'failed: no keyboard hint');
    assert.equal(await failing.locator('#backup-run').isDisabled(), true, 'failed: Back up cannot be pressed');
    const again = failing.getByRole('button', { name: text('preview:try_again'), exact: true });
    await assertAccessible(failing, 'backup screen, list failed');
    await again.click();
    await failing.locator('#backup-tree[data-state="failed"] #backup-retry').waitFor();
    assert.equal(await failing.evaluate(() => document.activeElement.id), 'backup-retry', 'failing again, the focus is on the new Try again');
    appliance.writeState(STATE);
    await again.click();
    await settled(failing, 'backup');
    assert.deepEqual(await topRows(failing, 'backup'), BACKUP_ROWS, 'trying again loads the tree');
    const focused = () => failing.evaluate(() => {
      const el = document.activeElement;
      return el.closest('[role="tree"] li')?.dataset.nodeId ?? el.id ?? el.tagName;
    });
    assert.equal(await focused(), 'photo', 'after Try again the focus is on the tree, not on the page\'s body');
    assert.equal(await failing.locator('#backup-keys').isVisible(), true, 'with a tree, the keyboard hint');
    await failing.close();
  });

  // The restore screen, when its example backups cannot be read.
  const { page: restore } = await openPage({ route: (p) => p.route('**/backups/index.json', (route) => route.fulfill({ status: 404, body: '' })) });
  await openRestore(restore);
  assert.deepEqual(await holderLine(restore, 'restore'), { role: 'alert', text: text('description:no_examples') });
  assert.equal(await timesShown(restore, text('description:no_examples')), 1, 'said once');
  assert.equal(await restore.locator('#restore-run').isDisabled(), true, 'failed: Restore cannot be pressed');
  await assertAccessible(restore, 'restore screen, no examples');
  await restore.unroute('**/backups/index.json');
  await restore.getByRole('button', { name: text('preview:try_again'), exact: true }).click();
  await settled(restore, 'restore');
  assert.deepEqual(await topRows(restore, 'restore'), RESTORE_ROWS, 'trying again reads the examples');
  await restore.close();
});

test('with the web server gone, the restore screen says that the server could not be reached, and what to do', async () => {
  const server = `${text('error:network')} ${text('next:network')}`;
  const { page } = await openPage();
  await page.context().setOffline(true);
  await openRestore(page);
  assert.deepEqual(await holderLine(page, 'restore'), { role: 'alert', text: server }, 'the examples: the server, not the examples, is named');
  assert.equal(await timesShown(page, text('error:network')), 1, 'said once');
  assert.equal(await page.locator('#restore-run').isDisabled(), true, 'Restore cannot be pressed');
  await assertAccessible(page, 'restore screen, server gone');
  // Back, but failing on the examples: the server is named again, with its status.
  await page.context().setOffline(false);
  await page.route('**/backups/index.json', (route) => route.fulfill({ status: 503, body: '' }));
  const again = page.getByRole('button', { name: text('preview:try_again'), exact: true });
  await again.click();
  await page.locator('#restore-tree[data-state="failed"] #restore-retry').waitFor();
  assert.deepEqual(await holderLine(page, 'restore'), { role: 'alert', text: `${text('error:http', [503])} ${text('next:500')}` });
  await page.unroute('**/backups/index.json');
  await again.click();
  await settled(page, 'restore');
  assert.deepEqual(await topRows(page, 'restore'), RESTORE_ROWS, 'back again, Try again reads the examples');

  // Another example picked while the server is gone.
  await page.context().setOffline(true);
  await page.getByLabel('Backup', { exact: true }).selectOption({ index: 1 });
  await page.locator('#restore-tree[data-state="failed"]').waitFor();
  assert.deepEqual(await holderLine(page, 'restore'), { role: 'alert', text: server }, 'the description: the server is named');
  await assertAccessible(page, 'restore screen, server gone while picking a backup');
  await page.close();
});

test('under reduced motion nothing moves while the tree loads, and the line says that it is loading', async () => {
  for (const reducedMotion of ['reduce', 'no-preference']) {
    let lists;
    const { page } = await openPage({
      ready: false,
      reducedMotion,
      route: async (p) => { lists = await holdRequests(p, (url) => url.searchParams.get('method') === 'list'); },
    });
    await page.locator('#backup-tree .spinner').waitFor();
    const moving = await page.evaluate(() => document.getAnimations().filter((one) => one.playState === 'running').length);
    assert.equal(moving, reducedMotion === 'reduce' ? 0 : 1, `${reducedMotion}: what moves`);
    assert.deepEqual(await holderLine(page, 'backup'), { role: 'status', text: text('preview:loading') }, `${reducedMotion}: said in words`);
    await assertAccessible(page, `backup screen, loading, reduced motion ${reducedMotion}`);
    await lists.until(1);
    await lists.release(0);
    await settled(page, 'backup');
    await page.close();
  }
});
