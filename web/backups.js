// Backup descriptions: the list of applications that a backup holds, as the backup keeps it,
//   [{"name": "photo", "depend_shares": ["photo", "web"]}, {"name": "notes"}, ...]
// read from the examples beside the page or from a file of the user's own, and checked before
// anything is sent.

export const EXAMPLES = 'backups/index.json';
// A description is a short list; the host refuses bodies over 1 MiB.
export const MAX_BYTES = 1024 * 1024;

// The problem with a parsed description as a text key and its values, or null when it is one.
export function descriptionProblem(value) {
  if (!Array.isArray(value)) return { key: 'description:not_list' };
  for (const [index, entry] of value.entries()) {
    const position = [index + 1];
    if (!entry || typeof entry !== 'object' || Array.isArray(entry)) return { key: 'description:not_entry', params: position };
    if (typeof entry.name !== 'string' || entry.name === '') return { key: 'description:no_name', params: position };
    const shares = entry.depend_shares;
    if (shares !== undefined && !(Array.isArray(shares) && shares.every((share) => typeof share === 'string'))) {
      return { key: 'description:bad_shares', params: [entry.name] };
    }
  }
  return null;
}

// Text as read from a file: { list } or { problem: { key, params } }.
export function readDescription(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return { problem: { key: 'description:not_json' } };
  }
  const problem = descriptionProblem(value);
  return problem ? { problem } : { list: value };
}

// A fetch of the page's own files that failed: the web server's fault where it could not be
// reached (status undefined) or failed, else `key`. A problem is a text key with its values
// and, where there is something to do, the key of what to do.
function fetchProblem(key, status) {
  if (status === undefined) return { key: 'error:network', next: 'next:network' };
  if (status >= 500) return { key: 'error:http', params: [status], next: 'next:500' };
  return { key };
}

// One of the page's own files: { response } or { problem }.
async function fetchOwn(url, key) {
  let response;
  try {
    response = await fetch(url, { cache: 'no-store' });
  } catch {
    return { problem: fetchProblem(key) };
  }
  return response.ok ? { response } : { problem: fetchProblem(key, response.status) };
}

// The examples' index: { examples: [{ file, title }] } or { problem }.
export async function loadExamples(url = EXAMPLES) {
  const { response, problem } = await fetchOwn(url, 'description:no_examples');
  if (problem) return { problem };
  try {
    const index = await response.json();
    if (Array.isArray(index)) {
      return {
        examples: index.filter((entry) => entry && typeof entry.file === 'string' && typeof entry.title === 'string')
          .map((entry) => ({ file: new URL(entry.file, new URL(url, location.href)).href, title: entry.title })),
      };
    }
  } catch { /* not JSON: said below */ }
  return { problem: { key: 'description:no_examples' } };
}

// One description from the page's server: { list } or { problem }.
export async function fetchDescription(url) {
  const { response, problem } = await fetchOwn(url, 'description:unreadable');
  if (problem) return { problem };
  try {
    return readDescription(await response.text());
  } catch {
    return { problem: { key: 'description:unreadable' } };
  }
}

// A file the user opened: { list } or { problem }.
export async function openDescription(file) {
  if (file.size > MAX_BYTES) return { problem: { key: 'description:too_large' } };
  try {
    return readDescription(await file.text());
  } catch {
    return { problem: { key: 'description:unreadable' } };
  }
}
