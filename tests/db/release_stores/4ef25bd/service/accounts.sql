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
INSERT INTO accounts VALUES('b3638bde-e75d-485b-b47f-fa205d568bd1','release@example.org','release','$argon2id$v=19$m=19456,t=2,p=1$KyZ+4EShJb1wWai69uhkZw$t2nJ/d2oGjSCxio7VtmU+vj9opWgTKCwNgoJFcHY/u4',NULL,NULL,'[]',NULL,NULL,NULL,NULL,1798201231);
CREATE TABLE used_social_codes (digest TEXT PRIMARY KEY, at INTEGER NOT NULL);
CREATE TABLE tokens (
  digest TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  kind INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0
);
INSERT INTO tokens VALUES('7d791a5c2c133ad140a741af7f8a06d7b12117b06ed58a49c6815e818533aacf','b3638bde-e75d-485b-b47f-fa205d568bd1',0,1800793232,0);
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
INSERT INTO secrets VALUES('code-key','v1:82371a948ae68dd4823a7b085817f3522b5792ce68c52552d30cb7969021ca7f7702893ce1b145cc3942f73e77f4de2d336257d2b936941f741ac25fdaa1e7c7182f03db9b22870c7631c82d210cda785fb9dcc619cbadbdabdd0f85');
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
