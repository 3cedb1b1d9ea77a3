// Calls of the web API entry point, and the answers turned into one shape:
//   { ok: true, data }                    the module's result
//   { ok: false, code, detail }           an error code from the module or the host
//   { ok: false, failure, status }        no answer that could be read ("http", "network", "answer")

export const ENTRY = '/cgi-bin/kova-webapi';
export const VERSION = 1;

// Parameter values travel as JSON text, so that a name such as "123" or "true" stays a string
// and an array such as app_list keeps its shape.
function parameterSearch(api, method, params = {}) {
  const search = new URLSearchParams({ api, version: String(VERSION), method });
  for (const [name, value] of Object.entries(params)) search.set(name, JSON.stringify(value));
  return search.toString();
}

export function iconUrl(appName) {
  return `${ENTRY}?${parameterSearch('KOVA.Backup.App', 'get_icon', { app_name: appName })}`;
}

async function answerOf(request) {
  let response;
  try {
    response = await request;
  } catch {
    return { ok: false, failure: 'network' };
  }
  let body;
  try {
    body = await response.json();
  } catch {
    return { ok: false, failure: response.ok ? 'answer' : 'http', status: response.status };
  }
  if (body && body.success === true) return { ok: true, data: body.data };
  if (body && body.success === false && body.error && Number.isInteger(body.error.code)) {
    return { ok: false, code: body.error.code, detail: body.error.detail ?? null };
  }
  return { ok: false, failure: response.ok ? 'answer' : 'http', status: response.status };
}

// For the backup list, which carries nothing secret and little.
export function callGet(api, method, params) {
  return answerOf(fetch(`${ENTRY}?${parameterSearch(api, method, params)}`, {
    headers: { Accept: 'application/json' },
  }));
}

// For the pre-checks, where the database password goes only in the body, and for the restore
// list, whose backup description can be longer than a URL.
export function callPost(api, method, params = {}) {
  return answerOf(fetch(`${ENTRY}?${parameterSearch(api, method)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify(params),
    cache: 'no-store',
  }));
}
