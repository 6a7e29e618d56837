// Sign-in, offline mode and start-up.
import { callCommand } from '../callCommand';
import type { SyncUserData } from './types';

export function initUser<T = unknown>(userId: string) {
  return callCommand<T>('init_user', { data: { userId } });
}
export function dbInitialize<T = unknown>(userId: string, encryptionKey: string) {
  return callCommand<T>('db_initialize', { userId, encryptionKey });
}
export function getToken<T = string | null>() {
  return callCommand<T>('get_token');
}
export function setToken<T = null>(token: string) {
  return callCommand<T>('set_token', { token });
}
export function removeToken<T = null>() {
  return callCommand<T>('remove_token');
}
export function getUserEncryptionKey<T = string | null>(userId: string) {
  return callCommand<T>('get_user_encryption_key', { userId });
}
export function getPlatform<T = string>() {
  return callCommand<T>('get_platform');
}
export function getUserInfo<T = unknown>() {
  return callCommand<T>('get_user_info');
}
export function syncUser<T = unknown>(record: SyncUserData) {
  return callCommand<T>('sync_user', { data: record });
}
export function offlinePinSet<T = unknown>(pin: string) {
  return callCommand<T>('offline_pin_set', { data: { pin } });
}
export function offlinePinVerify<T = unknown>(pin: string) {
  return callCommand<T>('offline_pin_verify', { data: { pin } });
}
export function offlineModeGet<T = unknown>() {
  return callCommand<T>('offline_mode_get');
}
export function offlineModeSet<T = unknown>(enabled: boolean, syncIntervalDays: number) {
  return callCommand<T>('offline_mode_set', { data: { enabled, syncIntervalDays } });
}
export function autoMigrateElectron<T = unknown>() {
  return callCommand<T>('auto_migrate_electron');
}
