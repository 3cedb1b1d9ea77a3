// What a restore replaces, and the one question asked before a restore that replaces anything.

// The things the chosen rows of a restore tree model replace, in row order, as phrases: "the
// databases here, all of them", or for an option the page has no phrase for, "the settings of
// <application> here". tags: what tells apart the rows of an application listed more than
// once (rowTags), which the phrase then names.
export function replacements(t, model, tags = []) {
  return model.replacing().map(({ app, option }) => {
    const key = `replace:${option.node.id}`;
    const phrase = t(key);
    if (phrase === key) return t('replace:other', [app.label]);
    return tags[app.index] ? t('preview:repeated_row', [phrase, tags[app.index]]) : phrase;
  });
}

// Asks once whether to go on with a restore that replaces these things; resolves to true when
// the person confirms. Escape and "Go back" answer no, and the focus returns where it was.
export function confirmReplacing(phrases) {
  const dialog = document.getElementById('restore-confirm');
  const list = document.getElementById('restore-confirm-list');
  list.replaceChildren(...phrases.map((phrase) => {
    const item = document.createElement('li');
    item.textContent = phrase;
    return item;
  }));
  dialog.returnValue = '';
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'replace'), { once: true });
    dialog.showModal();
  });
}
