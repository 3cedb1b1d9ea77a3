// The page's text lookup and its sentences for the answers it gets, without a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web');
const { makeTranslator } = await import(path.join(web, 'strings.js'));
const { failureSentence, nextStep } = await import(path.join(web, 'messages.js'));
const strings = JSON.parse(fs.readFileSync(path.join(web, 'strings.en.json'), 'utf8'));

test('text keys resolve, fill their values, and show themselves when the file has no text', () => {
  const t = makeTranslator({
    'a:one': 'Folders {0} and {1}.',
    'a:all': 'Folders: {all}.',
    'preview:empty_list': 'none',
    'preview:unknown_list': 'not given',
    'a:object': {},
  });
  const cases = [
    { name: 'positional values', key: 'a:one', params: ['photo', 'web'], want: 'Folders photo and web.' },
    { name: 'a missing value leaves nothing', key: 'a:one', params: ['photo'], want: 'Folders photo and .' },
    { name: 'all values', key: 'a:all', params: ['photo', 'web', 'homes'], want: 'Folders: photo, web, homes.' },
    { name: 'an empty list', key: 'a:all', params: [], want: 'Folders: none.' },
    { name: 'a null list, as the restore side sends, is not an empty one', key: 'a:all', params: null, want: 'Folders: not given.' },
    { name: 'no values at all', key: 'a:all', params: undefined, want: 'Folders: none.' },
    { name: 'an unknown key', key: 'backup:nowhere', params: ['x'], want: 'backup:nowhere' },
    { name: 'a key whose entry is not text', key: 'a:object', params: [], want: 'a:object' },
    { name: 'a key inherited from Object', key: 'toString', params: [], want: 'toString' },
  ];
  for (const c of cases) assert.equal(t(c.key, c.params), c.want, c.name);
});

test('every answer that is not a success has a sentence of its own', () => {
  const t = makeTranslator(strings);
  const cases = [
    { name: 'parameter error naming the password field by its label', answer: { ok: false, code: 120, detail: { name: 'mysql_pwd', reason: 'type' } }, has: strings['param:mysql_pwd'] },
    { name: 'parameter error naming a parameter the page does not know', answer: { ok: false, code: 120, detail: { name: 'zz', reason: 'type' } }, has: '"zz"' },
    { name: 'parameter error without a detail', answer: { ok: false, code: 120, detail: null }, text: 'error:120' },
    // The module's codes, and the host's own answers.
    ...[4401, 4480, 4482, 4483, 4484, 4485, 400, 404, 405, 413, 415, 500].map((code) => (
      { name: `error ${code}`, answer: { ok: false, code, detail: null }, text: `error:${code}` })),
    { name: 'a code the page does not know', answer: { ok: false, code: 4999, detail: null }, has: '4999' },
    { name: 'an HTTP failure', answer: { ok: false, failure: 'http', status: 502 }, has: '502' },
    { name: 'no server', answer: { ok: false, failure: 'network' }, text: 'error:network' },
    { name: 'an unreadable answer', answer: { ok: false, failure: 'answer', status: 200 }, text: 'error:answer' },
  ];
  const seen = new Set();
  for (const c of cases) {
    const sentence = failureSentence(t, c.answer);
    if (c.text !== undefined) {
      assert.equal(typeof strings[c.text], 'string', `${c.name}: strings.en.json has a text for ${c.text}`);
      assert.equal(sentence, strings[c.text], c.name);
    }
    if (c.has !== undefined) assert.ok(sentence.includes(c.has), `${c.name}: "${sentence}" names ${c.has}`);
    assert.doesNotMatch(sentence, /^\w+:\w+$|\{\w+\}/, `${c.name}: a sentence, not a key or a slot`);
    assert.ok(!seen.has(sentence), `${c.name}: "${sentence}" is not shared with another case`);
    seen.add(sentence);
  }
});

test('the answers a person can act on say what to do, the others nothing', () => {
  const t = makeTranslator(strings);
  const cases = [
    ...[4480, 4482, 4483, 4484, 4485, 413, 500].map((code) => ({ name: `error ${code}`, answer: { ok: false, code, detail: null }, key: `next:${code}` })),
    { name: 'no server', answer: { ok: false, failure: 'network' }, key: 'next:network' },
    { name: 'a parameter error, a fault of the page', answer: { ok: false, code: 120, detail: null }, key: null },
    { name: 'a code the page does not know', answer: { ok: false, code: 4999, detail: null }, key: null },
  ];
  for (const c of cases) {
    const step = nextStep(t, c.answer);
    if (c.key === null) {
      assert.equal(step, '', c.name);
    } else {
      assert.equal(typeof strings[c.key], 'string', `${c.name}: strings.en.json has ${c.key}`);
      assert.equal(step, strings[c.key], c.name);
      assert.doesNotMatch(step, /\blog\b/, `${c.name}: no log the reader may not be able to read`);
    }
  }
});
