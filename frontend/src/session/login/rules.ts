// The sign-in pages' input rules.

/** Markup-like input: within one line, "<" then ">", "&" then ";", or "{" then "}". */
export function containsMarkup(text: string): boolean {
  return /<[^\n]*>|&[^\n]*;|\{[^\n]*\}/i.test(text);
}

/** Non-blank, non-"@" run, "@", then such a run holding a "." neither first nor last. */
export function isEmailFormat(email: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email);
}

export type LoginCheck = 'emailRequired' | 'passwordRequired' | 'emailLength' | 'emailInvalidChars' | null;

export function checkLogin(email: string, password: string): LoginCheck {
  if (!email) return 'emailRequired';
  if (!password) return 'passwordRequired';
  if (email.length < 3) return 'emailLength';
  if (containsMarkup(email) || containsMarkup(password)) return 'emailInvalidChars';
  return null;
}

export type RegisterCheck = 'requiredFields' | 'usernameLength' | 'invalidInput' | 'passwordMismatch' | null;

export function checkRegistration(username: string, email: string, password: string, repeat: string): RegisterCheck {
  if (!username || !email || !password || !repeat) return 'requiredFields';
  if (username.length < 3 || username.length > 50) return 'usernameLength';
  if ([username, email, password, repeat].some(containsMarkup)) return 'invalidInput';
  if (password !== repeat) return 'passwordMismatch';
  return null;
}

export const twoFactorCode = (input: string) => input.replace(/\D/g, '').slice(0, 6);
export const recoveryCode = (input: string) => input.toUpperCase().slice(0, 9);
