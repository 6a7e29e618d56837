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
INSERT INTO accounts VALUES('6b9dc658-6668-4aec-a0b8-cf2189ef0db3','release@example.org','release','$argon2id$v=19$m=19456,t=2,p=1$f2QBzHGozk8N2myb15lNZw$7Qzztieg7vjos4NvM5bUKTHpIyT56HymQRZusiIRBOw',NULL,NULL,'[]',NULL,NULL,NULL,NULL,1798200699);
CREATE TABLE used_social_codes (digest TEXT PRIMARY KEY, at INTEGER NOT NULL);
CREATE TABLE tokens (
  digest TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  kind INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0
);
INSERT INTO tokens VALUES('d4a4d82524f302711b8666056a00785a12e743d612d8e0808d72bd45d65c89dd','6b9dc658-6668-4aec-a0b8-cf2189ef0db3',0,1800792699,0);
CREATE TABLE recovery_codes (
  account_id TEXT NOT NULL,
  digest TEXT NOT NULL,
  used_at INTEGER,
  PRIMARY KEY (account_id, digest)
);
CREATE TABLE codes (
  email TEXT NOT NULL,
  purpose TEXT NOT NULL,
  digest TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  payload TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (email, purpose)
);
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
  received_at INTEGER NOT NULL, remote TEXT NOT NULL, body TEXT NOT NULL);
CREATE TABLE feedback (
  account_id TEXT NOT NULL, subject TEXT NOT NULL, message TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE tour_logs (
  account_id TEXT NOT NULL, tour TEXT NOT NULL, platform TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX tokens_account ON tokens(account_id);
CREATE INDEX failures_scope ON failures(scope, at);
COMMIT;
