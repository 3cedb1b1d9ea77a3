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

// For an application listed more than once with the same thing replaced under two of its rows,
// a sentence for each later row: it replaces what the row before it restored. The rows are named
// as they are shown, which tells them apart. What is sent stays as the backup lists it.
export function replacedAgain(t, model) {
  return model.replacedAgain().map(({ earlier, later }) => t('replace:again', [earlier.app.label, later.app.label]));
}

// Asks once whether to go on with a restore that replaces these things (phrases), and which of
// them are replaced twice (again: sentences); resolves to true when the person confirms.
// Escape and "Go back" answer no, and the focus returns where it was. The dialog is named by
// its question and described by all it says, so that a screen reader says what goes.
export function confirmReplacing(phrases, again = []) {
  const dialog = document.getElementById('restore-confirm');
  const list = document.getElementById('restore-confirm-list');
  // Each thing ends as a list in a sentence does, so that the description, read out in one
  // breath, keeps them apart.
  list.replaceChildren(...phrases.map((phrase, index) => {
    const item = document.createElement('li');
    item.textContent = `${phrase}${index === phrases.length - 1 ? '.' : ';'}`;
    return item;
  }));
  const twice = document.getElementById('restore-confirm-again');
  twice.replaceChildren(...again.map((sentence) => {
    const line = document.createElement('p');
    line.textContent = sentence;
    return line;
  }));
  twice.hidden = again.length === 0;
  dialog.returnValue = '';
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'replace'), { once: true });
    dialog.showModal();
  });
}
