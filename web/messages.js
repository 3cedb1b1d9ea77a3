// Plain sentences for the answers of the pre-checks and of list.

// The answer of a call that did not succeed, as one sentence.
export function failureSentence(t, answer) {
  if (answer.failure === 'network') return t('error:network');
  if (answer.failure === 'http') return t('error:http', [answer.status]);
  if (answer.failure) return t('error:answer');
  // Error 120 names the parameter in its detail; the sentence names it too where it can.
  const name = answer.detail && typeof answer.detail.name === 'string' ? answer.detail.name : null;
  const named = `error:${answer.code}_param`;
  const key = name !== null && t(named) !== named ? named : `error:${answer.code}`;
  const sentence = t(key, name !== null ? [name] : []);
  return sentence === key ? t('error:unknown', [answer.code]) : sentence;
}

// The sentence for one pre-check's answer.
export function precheckSentence(t, check, answer) {
  return answer.ok ? t(check.successKey) : failureSentence(t, answer);
}
