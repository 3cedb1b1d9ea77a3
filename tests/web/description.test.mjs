// Backup descriptions as the restore screen reads them, without a browser: every example in
// examples/backups is one, each kind of file that is not one gets its own sentence, and what
// the screen says beside the tree of one, applications listed twice included.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { readDescription } = await import(path.join(root, 'web/backups.js'));
const strings = JSON.parse(fs.readFileSync(path.join(root, 'web/strings.en.json'), 'utf8'));
const examples = path.join(root, 'examples/backups');

test('the example backups are descriptions, listed in the index, calendar among them', () => {
  const index = JSON.parse(fs.readFileSync(path.join(examples, 'index.json'), 'utf8'));
  const files = fs.readdirSync(examples).filter((name) => name !== 'index.json').sort();
  assert.deepEqual(index.map((entry) => entry.file).sort(), files, 'every example is listed, and only those');
  const names = new Set();
  for (const entry of index) {
    assert.equal(typeof entry.title, 'string', `${entry.file} has a title`);
    const read = readDescription(fs.readFileSync(path.join(examples, entry.file), 'utf8'));
    assert.equal(read.problem, undefined, `${entry.file}: ${JSON.stringify(read.problem)}`);
    for (const app of read.list) names.add(app.name);
  }
  assert.ok(names.has('calendar'), 'an application that is restored but not backed up here');
  for (const name of names) {
    const known = ['photo', 'surveillance', 'mysql'].includes(name) || typeof strings[`app:${name}`] === 'string';
    assert.ok(known, `${name} has a name to be shown by`);
  }
});

test('a file that is no description says why', () => {
  const cases = [
    { name: 'a list of applications', text: '[{"name": "photo", "depend_shares": ["photo"]}, {"name": "notes"}]', list: 2 },
    { name: 'an empty list', text: '[]', list: 0 },
    { name: 'not JSON', text: '[{"name": ', key: 'description:not_json' },
    { name: 'an empty file', text: '', key: 'description:not_json' },
    { name: 'an object', text: '{"app_list": []}', key: 'description:not_list' },
    { name: 'null', text: 'null', key: 'description:not_list' },
    { name: 'an entry that is a string', text: '[{"name": "photo"}, "notes"]', key: 'description:not_entry', params: [2] },
    { name: 'an entry that is a list', text: '[["photo"]]', key: 'description:not_entry', params: [1] },
    { name: 'no name', text: '[{"depend_shares": []}]', key: 'description:no_name', params: [1] },
    { name: 'a name that is a number', text: '[{"name": 5}]', key: 'description:no_name', params: [1] },
    { name: 'shares as a string', text: '[{"name": "photo", "depend_shares": "photo"}]', key: 'description:bad_shares', params: ['photo'] },
    { name: 'a share that is a number', text: '[{"name": "photo", "depend_shares": ["photo", 7]}]', key: 'description:bad_shares', params: ['photo'] },
  ];
  for (const c of cases) {
    const read = readDescription(c.text);
    if (c.list !== undefined) {
      assert.equal(read.problem, undefined, c.name);
      assert.equal(read.list.length, c.list, c.name);
    } else {
      assert.deepEqual(read.problem, c.params ? { key: c.key, params: c.params } : { key: c.key }, c.name);
      assert.equal(typeof strings[c.key], 'string', `${c.name}: ${c.key} has a text`);
    }
  }
});

test('what the restore screen says beside the tree of a description, applications listed twice included', async () => {
  const { makeTranslator } = await import(path.join(root, 'web/strings.js'));
  const { restoreSummary, rowTags } = await import(path.join(root, 'web/restore_summary.js'));
  const t = makeTranslator(strings);
  const say = (key, values) => t(key, values);
  // A node per entry that is installed, in the file's order, as the restore list answers.
  const label = { mysql: 'backup:maria_db', photo: 'backup:vistrel' };
  const node = (name, shares) => ({ id: name, ...(label[name] ? { text: label[name] } : {}), depend: { shares: shares ?? null } });
  const installed = new Set(['mysql', 'photo', 'notes']);
  const answer = (list) => list.filter((entry) => installed.has(entry.name)).map((entry) => node(entry.name, entry.depend_shares));
  const entry = (place) => say('preview:tag_entry', [place]);
  const folders = (shares) => say('preview:tag_shares', shares);
  const often = (name, count) => say('preview:repeated_count', [name, count]);
  const cases = [
    { name: 'each once', list: [{ name: 'photo', depend_shares: ['photo'] }, { name: 'notes' }],
      tags: [null, null], sent: [2, 2], missing: [], repeated: [] },
    { name: 'twice alike: told apart by their places in the file, not offered ones counted',
      list: [{ name: 'mysql' }, { name: 'chat' }, { name: 'mysql' }], tags: [entry(1), entry(3)], sent: [3, 2],
      missing: [say('app:chat')], repeated: [often(say('backup:maria_db'), 2)] },
    { name: 'twice with other shared folders: told apart by them',
      list: [{ name: 'photo', depend_shares: ['photo', 'web'] }, { name: 'photo', depend_shares: ['photo2'] }],
      tags: [folders(['photo', 'web']), folders(['photo2'])], sent: [2, 2], missing: [], repeated: [often(say('backup:vistrel'), 2)] },
    { name: 'no shared folders and none given differ',
      list: [{ name: 'notes', depend_shares: [] }, { name: 'notes' }], tags: [folders([]), folders(null)], sent: [2, 2], missing: [],
      repeated: [often(say('app:notes'), 2)] },
    { name: 'three of which two alike: shared folders for the one, places for the two',
      list: [{ name: 'notes', depend_shares: ['a'] }, { name: 'notes', depend_shares: ['b'] }, { name: 'notes', depend_shares: ['a'] }],
      tags: [entry(1), folders(['b']), entry(3)], sent: [3, 3], missing: [], repeated: [often(say('app:notes'), 3)] },
    { name: 'one not offered, listed twice: named once, with how often',
      list: [{ name: 'chat' }, { name: 'notes' }, { name: 'chat' }], tags: [null], sent: [3, 1], missing: [often(say('app:chat'), 2)], repeated: [] },
  ];
  for (const c of cases) {
    const nodes = answer(c.list);
    assert.deepEqual(rowTags(t, c.list, nodes), c.tags, `${c.name}: the rows' tags`);
    const summary = restoreSummary(t, c.list, nodes);
    assert.equal(summary.sent, say('preview:restore_holds', c.sent), `${c.name}: the count`);
    assert.equal(summary.missing, c.missing.length ? say('preview:restore_not_here', [c.sent[0] - c.sent[1]]) : '', `${c.name}: not offered`);
    assert.deepEqual(summary.missingNames, c.missing, `${c.name}: their names`);
    assert.equal(summary.repeated, c.repeated.length ? say('preview:restore_repeated', c.repeated) : '', `${c.name}: listed more than once`);
  }
  assert.equal(restoreSummary(t, [], []).sent, say('preview:restore_nothing_sent'), 'an empty description');
});
