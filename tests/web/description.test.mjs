// Backup descriptions as the restore screen reads them, without a browser: every example in
// examples/backups is one, and each kind of file that is not one gets its own sentence.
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
