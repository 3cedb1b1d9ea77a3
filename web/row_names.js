// The names rows are shown by: an application by its label where the tree gives one, else by
// the text for "app:ID", else by its id; any other row by the text of its label's key.

export function appName(t, id, node) {
  if (node && typeof node.text === 'string') return t(node.text, node.text_param);
  const key = `app:${id}`;
  const name = t(key);
  return name === key ? String(id) : name;
}

// name(node, isApp) for a tree model.
export function rowNamer(t) {
  return (node, isApp) => {
    if (isApp) return appName(t, String(node.id ?? ''), node);
    return typeof node.text === 'string' ? t(node.text, node.text_param) : String(node.id ?? '');
  };
}
