-- Stored procedures of the embedded database.
--
-- A procedure is a row of KX_PROCEDURES: PARAMS names the parameters in call order (comma
-- separated, without "@"), BODY holds SQLite statements separated by semicolons that refer to
-- the parameters as @name. The driver binds the call's arguments by name and runs the statements
-- in order inside one savepoint, so a procedure either does all of its work or none of it.

CREATE TABLE KX_PROCEDURES (
  NAME TEXT PRIMARY KEY COLLATE NOCASE,
  PARAMS TEXT NOT NULL,
  BODY TEXT NOT NULL
);

-- InsertDellog new key, deleted key, date and time, table name, deleting user.
-- Called as "InsertDellog '{new}','{deleted}', {ts '...'} ,'AD','{user}'". The user may be Null.
-- A caller that passes no new key still gets an entry (the key is made here).
INSERT INTO KX_PROCEDURES (NAME, PARAMS, BODY) VALUES (
  'InsertDellog',
  'DSN,DEL_DSN,DATUM,TABELLE,BEN_DSN',
  'INSERT INTO DELLOG (DSN, DEL_DSN, DATUM, TABELLE, BEN_DSN) VALUES (
     COALESCE(NULLIF(@DSN, ''''), ''{'' || hex(randomblob(4)) || ''-'' || hex(randomblob(2)) || ''-''
       || hex(randomblob(2)) || ''-'' || hex(randomblob(2)) || ''-'' || hex(randomblob(6)) || ''}''),
     @DEL_DSN, @DATUM, @TABELLE, NULLIF(@BEN_DSN, ''''))'
);

-- DeleteAKT activity key: clean-up of an activity before its row is deleted.
-- Removes the activity's documents (every BLOB row linked to its key, whatever the link table
-- says, because single files of kind 3 are stored with link table 'Archiv' and the activity's
-- key), its archive entries with their documents, its feature links and its detail rows.
-- The activity row itself is left to the caller. Other activities whose parent it was keep
-- their (now dangling) parent key: the parent chain stops at a key without a row.
INSERT INTO KX_PROCEDURES (NAME, PARAMS, BODY) VALUES (
  'DeleteAKT',
  'DSN',
  'DELETE FROM BLOB WHERE strLinkTable = ''Archiv''
     AND uidLINK_DSN IN (SELECT DSN FROM ARCHIV WHERE AKT_DSN = @DSN);
   DELETE FROM ARCHIV WHERE AKT_DSN = @DSN;
   DELETE FROM BLOB WHERE uidLINK_DSN = @DSN;
   DELETE FROM AKTMKM WHERE LINK_DSN = @DSN;
   DELETE FROM AKTDET WHERE AKT_DSN = @DSN'
);

-- x_NeedBlob document key: runs before a document's content is read, so that an installation
-- that keeps contents elsewhere can bring them into BLOB first. The embedded database always
-- holds the contents in BLOB, so there is nothing to do. The procedure exists so that callers
-- asking for it find it, and it returns no rows.
INSERT INTO KX_PROCEDURES (NAME, PARAMS, BODY) VALUES (
  'x_NeedBlob',
  'DSN',
  'SELECT @DSN WHERE 0'
);
