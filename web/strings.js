// UI texts: the trees carry text keys ("backup:blog"); the page shows the English text that
// strings.en.json gives for a key, or the key itself when the file has none.

// "{0}", "{1}", ... stand for the values in order; "{all}" for all of them, separated by commas.
// An empty list and a list that was not given (null, as the restore side sends for a backup
// entry without shared folders) read differently.
function fill(text, params, emptyList, unknownList) {
  const values = Array.isArray(params) ? params.map(String) : [];
  return text.replace(/\{(\d+|all)\}/g, (_, slot) => {
    if (slot === 'all' && params === null) return unknownList;
    if (slot === 'all') return values.length ? values.join(', ') : emptyList;
    return values[Number(slot)] ?? '';
  });
}

export function makeTranslator(table) {
  const has = (key) => Object.prototype.hasOwnProperty.call(table, key) && typeof table[key] === 'string';
  const emptyList = has('preview:empty_list') ? table['preview:empty_list'] : '';
  const unknownList = has('preview:unknown_list') ? table['preview:unknown_list'] : emptyList;
  return function translate(key, params) {
    if (typeof key !== 'string') return '';
    return has(key) ? fill(table[key], params, emptyList, unknownList) : key;
  };
}

export async function loadStrings(url = 'strings.en.json') {
  try {
    const response = await fetch(url);
    if (!response.ok) return {};
    const table = await response.json();
    return table && typeof table === 'object' && !Array.isArray(table) ? table : {};
  } catch {
    return {};
  }
}
