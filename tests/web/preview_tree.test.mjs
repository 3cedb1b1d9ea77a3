// The trees as trees: open and close, an application and its options, the arrow, and what the
// rows say about themselves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import {
  text, NAME, servePreview, openPage, openRestore, appItem, optionItem, state, tick, descriptionOf,
} from './preview_page.mjs';

servePreview();

test('expand and collapse, and an application and each of its options are boxes of their own', async () => {
  const { page } = await openPage();
  const photo = appItem(page, 'backup', 'photo');
  const blog = optionItem(page, 'backup', 'photo', 'backup:blog');
  await photo.locator('.twisty').click();
  assert.equal(await photo.getAttribute('aria-expanded'), 'false', 'the arrow closes the parent');
  assert.equal(await blog.isVisible(), false, 'its rows are hidden');
  assert.equal(await state(photo), 'false', 'closing ticks nothing');
  await assertAccessible(page, 'backup screen, a parent closed');
  await photo.locator('.twisty').click();
  assert.equal(await blog.isVisible(), true, 'the arrow opens it again');

  await openRestore(page);
  const rPhoto = appItem(page, 'restore', 'photo');
  const rBlog = optionItem(page, 'restore', 'photo', 'backup:blog');
  const rOverwrite = optionItem(page, 'restore', 'photo', 'label:restore:photo_overwrite');
  const steps = [
    { name: 'the application alone, fully ticked and nothing replaced', click: rPhoto, want: ['true', 'false', 'false'] },
    { name: 'one of two options', click: rBlog, want: ['true', 'true', 'false'] },
    { name: 'both options', click: rOverwrite, want: ['true', 'true', 'true'] },
    { name: 'one option off again', click: rBlog, want: ['true', 'false', 'true'] },
    { name: 'the application off', click: rPhoto, want: ['false', 'false', 'false'] },
    { name: 'an option alone ticks its application', click: rOverwrite, want: ['true', 'false', 'true'] },
    { name: 'the application off clears the option', click: rPhoto, want: ['false', 'false', 'false'] },
    { name: 'the application on leaves the replace option off', click: rPhoto, want: ['true', 'false', 'false'] },
  ];
  for (const step of steps) {
    await tick(step.click);
    assert.deepEqual([await state(rPhoto), await state(rBlog), await state(rOverwrite)], step.want, step.name);
  }
  assert.equal(await rPhoto.locator('.box').evaluate((box) => getComputedStyle(box, '::before').content), '"✓"',
    'a ticked application shows a tick, whatever its options');
  assert.equal(await page.locator('#restore-tree [aria-checked="mixed"]').count(), 0, 'no box is three-state');
  await assertAccessible(page, 'restore screen, an application ticked without its options');
  assert.equal(await state(appItem(page, 'restore', 'notes')), 'false', 'a plain application has a box of its own');
  await page.close();
});

test('an option and its application are linked, and the change is announced', async () => {
  const cases = [
    { name: 'backup blog', screen: 'backup', app: 'photo', option: 'backup:blog' },
    { name: 'restore blog', screen: 'restore', app: 'photo', option: 'backup:blog' },
    { name: 'restore database overwrite', screen: 'restore', app: 'mysql', option: 'label:restore:mysql_overwrite' },
  ];
  for (const c of cases) {
    const { page } = await openPage();
    if (c.screen === 'restore') await openRestore(page);
    const app = appItem(page, c.screen, c.app);
    const option = optionItem(page, c.screen, c.app, c.option);
    const announced = page.locator(`#${c.screen}-announce`);

    await tick(option);
    assert.equal(await state(option), 'true', `${c.name}: the option ticked`);
    assert.notEqual(await state(app), 'false', `${c.name}: ticking the option ticks its application`);
    await assert.doesNotReject(announced.filter({ hasText: text('preview:ticked_too', [NAME[c.app]]) }).waitFor(),
      `${c.name}: the application ticked along is announced`);

    await tick(app);
    assert.equal(await state(option), 'false', `${c.name}: unticking the application clears the option`);
    await announced.filter({ hasText: text('preview:unticked_too', [text(c.option)]) }).waitFor();

    await tick(app);
    assert.equal(await state(option), 'false', `${c.name}: ticking the application leaves the option alone`);
    await tick(option);
    await tick(option);
    assert.notEqual(await state(app), 'false', `${c.name}: unticking the option keeps the application`);
    await assertAccessible(page, `${c.name}: after the ticks`);
    await page.close();
  }
});

test('the open and close arrow is a target of its own, and restore rows are described', async () => {
  const { page } = await openPage();
  const photo = appItem(page, 'backup', 'photo');
  const arrow = await photo.locator('.twisty').boundingBox();
  assert.ok(arrow.width >= 24 && arrow.height >= 24, `the arrow is at least 24 px square: ${arrow.width}x${arrow.height}`);
  // Just beside the arrow, between it and the box.
  const box = await photo.locator('.box').boundingBox();
  await page.mouse.click((arrow.x + arrow.width + box.x) / 2, arrow.y + arrow.height / 2);
  assert.equal(await state(photo), 'false', 'a click beside the arrow ticks nothing');
  await page.mouse.click(arrow.x + 2, arrow.y + 2);
  assert.equal(await photo.getAttribute('aria-expanded'), 'false', 'a click near the arrow\'s edge still closes the row');
  assert.equal(await state(photo), 'false');
  await assertAccessible(page, 'backup screen, closed by the arrow');

  await openRestore(page);
  for (const [app, key] of [['photo', 'describe:restore:photo'], ['surveillance', 'describe:restore:surveillance'], ['mysql', 'describe:restore:mysql']]) {
    const description = await descriptionOf(appItem(page, 'restore', app));
    assert.ok(description.includes(text(key)), `restore ${app}: a description of its own: ${description}`);
  }
  assert.ok((await descriptionOf(optionItem(page, 'restore', 'photo', 'backup:blog'))).includes(text('describe:restore:photo_blog')));
  await page.close();
});

test('the backup screen says which applications it does not list, and why', async () => {
  const { page } = await openPage();
  const line = await page.locator('#backup .not-listed').textContent();
  assert.match(line, /not installed/, line);
  assert.match(line, /shared folder/, line);
  assert.match(line, /system log/, line);
  for (const left of ['wiki', 'mail']) assert.ok(!line.includes(NAME[left] ?? text(`app:${left}`)), `it names none: ${line}`);
  await page.close();
});

test('the tree holds nothing but its items: every line in it belongs to a row', async () => {
  for (const screen of ['backup', 'restore']) {
    const { page } = await openPage();
    if (screen === 'restore') await openRestore(page);
    await tick(appItem(page, screen, 'surveillance'));
    await page.locator(`#${screen}-run`).click();
    await page.locator(`#${screen}-tree .row-result:not([hidden])`).waitFor();
    // Text that a screen reader finds in the tree outside its items, where it does not belong.
    const stray = await page.evaluate((name) => {
      const tree = document.querySelector(`#${name}-tree [role="tree"]`);
      const walker = document.createTreeWalker(tree, NodeFilter.SHOW_TEXT);
      const found = [];
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const el = node.parentElement;
        if (!node.textContent.trim() || el.closest('[role="treeitem"], [aria-hidden="true"]') || !el.getClientRects().length) continue;
        found.push(`${el.className}: ${node.textContent.trim()}`);
      }
      return found;
    }, screen);
    assert.deepEqual(stray, [], `${screen}: lines in the tree outside its items`);
    const description = await descriptionOf(appItem(page, screen, 'surveillance'));
    assert.ok(description.includes(text(`precheck:surveillance_${screen}_ok`)), `${screen}: the row is still described by its lines: ${description}`);
    await assertAccessible(page, `${screen} screen, a result at its row`);
    await page.close();
  }
});
