-- SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- The content's database and its three roles, made once by an administrator:
--   psql -U postgres -f roles.sql      (or: sudo -u postgres psql -f roles.sql)
-- kestuva_owner loads the content ("kestuva-pg load") and owns its tables;
-- members of kestuva_editor read and change it, those of kestuva_reader only
-- read it. Nothing else may connect.
CREATE ROLE kestuva_owner LOGIN;
CREATE ROLE kestuva_editor NOLOGIN;
CREATE ROLE kestuva_reader NOLOGIN;
CREATE DATABASE kestuva OWNER kestuva_owner ENCODING 'UTF8' LOCALE 'C' TEMPLATE template0;
REVOKE ALL ON DATABASE kestuva FROM PUBLIC;
GRANT CONNECT ON DATABASE kestuva TO kestuva_editor, kestuva_reader;
\connect kestuva
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO kestuva_editor, kestuva_reader;
-- Every table kestuva_owner makes here is readable by the readers and
-- writable by the editors, from the moment it is made.
ALTER DEFAULT PRIVILEGES FOR ROLE kestuva_owner IN SCHEMA public
  GRANT SELECT ON TABLES TO kestuva_reader;
ALTER DEFAULT PRIVILEGES FOR ROLE kestuva_owner IN SCHEMA public
  GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO kestuva_editor;
ALTER DEFAULT PRIVILEGES FOR ROLE kestuva_owner IN SCHEMA public
  GRANT USAGE, SELECT ON SEQUENCES TO kestuva_editor;
