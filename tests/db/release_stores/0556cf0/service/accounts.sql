PRAGMA user_version = 0;
PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE accounts (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  username TEXT NOT NULL,
  password_hash TEXT,
  totp_wrapped TEXT,
  terms_version TEXT,
  guide_tour TEXT NOT NULL DEFAULT '[]',
  writing_level INTEGER,
  writing_lang TEXT,
  published_books INTEGER,
  totp_last_step INTEGER,
  created_at INTEGER NOT NULL
);
INSERT INTO accounts VALUES('26699092-6beb-40bd-82fe-3d76464d955c','release@example.org','release','$argon2id$v=19$m=19456,t=2,p=1$PrwTHWgFDbV9QrZhx/uG1A$jq2tfXzKx4YvSDqpPuctAH6FHq9e4bnSMABEPr27J2w',NULL,NULL,'[]',NULL,NULL,NULL,NULL,1798201441);
CREATE TABLE used_social_codes (digest TEXT PRIMARY KEY, at INTEGER NOT NULL);
CREATE TABLE tokens (
  digest TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  kind INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0
);
INSERT INTO tokens VALUES('5e9a376f0dfd29363288c99b2a334b23e678d7b5e9b26dc1bb60d81f55267a89','26699092-6beb-40bd-82fe-3d76464d955c',0,1800793441,0);
CREATE TABLE recovery_codes (
  account_id TEXT NOT NULL,
  digest TEXT NOT NULL,
  used_at INTEGER, keyed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, digest)
);
CREATE TABLE mailed_codes (
  email TEXT NOT NULL,
  purpose TEXT NOT NULL,
  digest TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  payload TEXT NOT NULL DEFAULT '',
  keyed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (email, purpose, digest)
);
CREATE TABLE secrets (name TEXT PRIMARY KEY, wrapped TEXT NOT NULL);
INSERT INTO secrets VALUES('code-key','v1:7c16f0b9f6f550b02ebd285c71984b5979dac00e9de46f449dee0e4b4d37db834730ea4b572e1148a30781a97076bf3e9c10ad57902cda83def582865f7e36dc951ee9cc9f9131ed1f741fe2e5e7395032c9bcabd53be44732dacca1');
CREATE TABLE failures (scope TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE social_states (
  state TEXT PRIMARY KEY,
  provider TEXT NOT NULL,
  verifier TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE social_identities (
  provider TEXT NOT NULL,
  subject TEXT NOT NULL,
  account_id TEXT NOT NULL,
  PRIMARY KEY (provider, subject)
);
CREATE TABLE crash_reports (
  received_at INTEGER NOT NULL, remote TEXT NOT NULL, body TEXT NOT NULL, bytes INTEGER NOT NULL DEFAULT 0);
CREATE TABLE feedback (
  account_id TEXT NOT NULL, subject TEXT NOT NULL, message TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE tour_logs (
  account_id TEXT NOT NULL, tour TEXT NOT NULL, platform TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX tokens_account ON tokens(account_id);
CREATE INDEX failures_scope ON failures(scope, at);
CREATE INDEX feedback_account ON feedback(account_id, at);
CREATE INDEX tour_logs_account ON tour_logs(account_id, at);
CREATE INDEX crash_report_sizes ON crash_reports (bytes);
COMMIT;
