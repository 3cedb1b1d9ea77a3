// What the restore screen says about a backup description beside its tree, without a page: how
// many entries it holds and how many this appliance offers, those it does not offer, and the
// applications it lists more than once. The description goes to the list as the file holds it,
// and the list answers one row per entry that is installed here, in the file's order; so an
// application listed twice has two rows, told apart by a tag: their shared folders where those
// differ from those of every other row of that application, else the entry's place in the file.
import { appName } from './row_names.js';
import { sharesOf } from './tree_model.js';

function counted(names) {
  const counts = new Map();
  for (const name of names) counts.set(name, (counts.get(name) ?? 0) + 1);
  return counts;
}

// The place (from 1) in the description of the entry that each top-level node stands for.
export function entryPlaces(list, nodes) {
  let next = 0;
  return nodes.map((node) => {
    let at = next;
    while (at < list.length && list[at].name !== node.id) at += 1;
    if (at === list.length) return null;
    next = at + 1;
    return at + 1;
  });
}

// For each top-level node the text that tells its row apart from the other rows of the same
// application, or null for an application that has one row.
export function rowTags(t, list, nodes) {
  const places = entryPlaces(list, nodes);
  const rows = counted(nodes.map((node) => node.id));
  const key = (node) => `${node.id}\n${JSON.stringify(sharesOf(node))}`;
  const alike = counted(nodes.map(key));
  return nodes.map((node, index) => {
    if (rows.get(node.id) < 2) return null;
    if (alike.get(key(node)) === 1) return t('preview:tag_shares', sharesOf(node));
    return places[index] === null ? null : t('preview:tag_entry', [places[index]]);
  });
}

// The lines above the restore tree, as texts: sent (how many entries, how many offered),
// missing (how many are not offered, or '') with their names (each once, with how often it is
// listed), and repeated (the applications offered more than once, or '').
export function restoreSummary(t, list, nodes) {
  if (!list.length) return { sent: t('preview:restore_nothing_sent'), missing: '', missingNames: [], repeated: '' };
  const offered = new Set(nodes.filter((node) => typeof node.id === 'string').map((node) => node.id));
  const absent = list.filter((entry) => !offered.has(entry.name));
  const often = (name, count) => (count > 1 ? t('preview:repeated_count', [name, count]) : name);
  const missingNames = [...counted(absent.map((entry) => entry.name))].map(([name, count]) => often(appName(t, name), count));
  const first = new Map();
  for (const node of nodes) if (!first.has(node.id)) first.set(node.id, node);
  const twice = [...counted(nodes.map((node) => node.id))].filter(([, count]) => count > 1)
    .map(([id, count]) => often(appName(t, id, first.get(id)), count));
  return {
    sent: t('preview:restore_holds', [list.length, list.length - absent.length]),
    missing: absent.length ? t('preview:restore_not_here', [absent.length]) : '',
    missingNames,
    repeated: twice.length ? t('preview:restore_repeated', twice) : '',
  };
}
