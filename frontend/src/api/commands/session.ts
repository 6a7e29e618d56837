// Sign-in, offline mode and start-up.
import { callCommand } from '../callCommand';
import type { SyncUserData } from './types';

export function initUser(userId: string) {
  return callCommand('init_user', { data: { userId } });
}
export function dbInitialize(userId: string, encryptionKey: string) {
  return callCommand('db_initialize', { userId, encryptionKey });
}
export function getToken() {
  return callCommand('get_token');
}
export function setToken(token: string) {
  return callCommand('set_token', { token });
}
export function removeToken() {
  return callCommand('remove_token');
}
export function getUserEncryptionKey(userId: string) {
  return callCommand('get_user_encryption_key', { userId });
}
export function getPlatform() {
  return callCommand('get_platform');
}
/** The window's language, for the back end's messages and the texts it writes (copies' titles). */
export function setLanguage(lang: 'fr' | 'en') {
  return callCommand('set_language', { lang });
}
export function getUserInfo() {
  return callCommand('get_user_info');
}
export function syncUser(record: SyncUserData) {
  return callCommand('sync_user', { data: record });
}
export function offlinePinSet(pin: string) {
  return callCommand('offline_pin_set', { data: { pin } });
}
export function offlinePinVerify(pin: string) {
  return callCommand('offline_pin_verify', { data: { pin } });
}
export function offlineModeGet() {
  return callCommand('offline_mode_get');
}
export function offlineModeSet(enabled: boolean, syncIntervalDays: number) {
  return callCommand('offline_mode_set', { data: { enabled, syncIntervalDays } });
}
export function autoMigrateElectron() {
  return callCommand('auto_migrate_electron');
}
/** The last write that only remembered something and failed (a full disk), once. */
export function takeStorageNotice() {
  return callCommand('take_storage_notice');
}
