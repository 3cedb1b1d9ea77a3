// The names rows are shown by: an application by its label where the tree gives one, else by
// the text for "app:ID", else by its id; any other row by a label of the page's own for its id
// on that screen ("label:restore:mysql_overwrite"), else by the text of its label's key.

export function appName(t, id, node) {
  if (node && typeof node.text === 'string') return t(node.text, node.text_param);
  const key = `app:${id}`;
  const name = t(key);
  return name === key ? String(id) : name;
}

// name(node, isApp, index) for a tree model of a screen; tags: for each application's place the
// text that tells its row apart from others of the same application, or null.
export function rowNamer(t, screen, tags = []) {
  return (node, isApp, index) => {
    const id = String(node.id ?? '');
    if (isApp) {
      const name = appName(t, id, node);
      return tags[index] ? t('preview:repeated_row', [name, tags[index]]) : name;
    }
    const key = `label:${screen}:${id}`;
    const own = t(key);
    if (own !== key) return own;
    return typeof node.text === 'string' ? t(node.text, node.text_param) : id;
  };
}
