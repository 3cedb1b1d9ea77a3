// UI texts: the trees carry text keys ("backup:blog"); the page shows the English text that
// strings.en.json gives for a key, or the key itself when the file has none.

// "{0}", "{1}", ... stand for the values in order; "{all}" for all of them, separated by commas.
function fill(text, params, emptyList) {
  const values = Array.isArray(params) ? params.map(String) : [];
  return text.replace(/\{(\d+|all)\}/g, (_, slot) => {
    if (slot === 'all') return values.length ? values.join(', ') : emptyList;
    return values[Number(slot)] ?? '';
  });
}

export function makeTranslator(table) {
  const has = (key) => Object.prototype.hasOwnProperty.call(table, key) && typeof table[key] === 'string';
  const emptyList = has('preview:empty_list') ? table['preview:empty_list'] : '';
  return function translate(key, params) {
    if (typeof key !== 'string') return '';
    return has(key) ? fill(table[key], params, emptyList) : key;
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
