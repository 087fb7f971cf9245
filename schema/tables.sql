-- CRM database for the embedded default: tables and indexes.
--
-- Declared types follow SQL Server's names so that the data layer can report ADO field types and
-- defined sizes from them. Every text column compares without regard to case (collation CI_AS,
-- registered by the driver). Record keys are GUID texts in braces, upper case. Identifiers with
-- umlauts are spelled in upper case here, the driver matches them in any case.
-- No foreign keys: several writers store keys of rows that do not exist yet (the phone index of a
-- new address) or link to rows of several tables (LINK_DSN, uidLINK_DSN).
-- A column declared timestamp is a row version kept by the driver's triggers.
-- The files are run in order tables.sql, procedures.sql, demo.sql. Semicolons appear only as
-- statement ends or inside string literals.

-- ---------------------------------------------------------------------------------------------
-- Users, groups, settings
-- ---------------------------------------------------------------------------------------------

CREATE TABLE BEN (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  Login_Name varchar(50) COLLATE CI_AS,
  Aktiv bit,
  PAßWORT varchar(50) COLLATE CI_AS,
  CHEF bit,
  TERMINALSERVER bit DEFAULT 0,
  EMAIL varchar(254) COLLATE CI_AS,
  AD_DSN varchar(38) COLLATE CI_AS,
  WAVE varchar(255) COLLATE CI_AS,
  IMMONET_GRUPPE varchar(255) COLLATE CI_AS,
  strCalendarOptions text COLLATE CI_AS,
  AUTOTEXT text COLLATE CI_AS,
  RECHTE_FENSTER text COLLATE CI_AS,
  RECHTESCHABLONEN text COLLATE CI_AS,
  FOLDERPREFIXOBJ varchar(255) COLLATE CI_AS,
  FAXAKT_ACL text COLLATE CI_AS,
  SCANAKT_ACL text COLLATE CI_AS,
  SIGNATUR text COLLATE CI_AS,
  STD_MKM1 varchar(38) COLLATE CI_AS,
  STD_MKM2 varchar(38) COLLATE CI_AS,
  STD_MKM3 varchar(38) COLLATE CI_AS,
  STD_MKM4 varchar(38) COLLATE CI_AS,
  STD_MKM5 varchar(38) COLLATE CI_AS,
  VOR_MKM1 varchar(38) COLLATE CI_AS,
  VOR_MKM2 varchar(38) COLLATE CI_AS,
  VOR_MKM3 varchar(38) COLLATE CI_AS,
  VOR_MKM4 varchar(38) COLLATE CI_AS,
  VOR_MKM5 varchar(38) COLLATE CI_AS,
  FAXART_DSN varchar(38) COLLATE CI_AS,
  SCANART_DSN varchar(38) COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime
);
CREATE INDEX BEN_Login_Name ON BEN (Login_Name);

-- Members are held as concatenated "U{user key}" tokens. The group "{1}" (everyone) has no row.
CREATE TABLE Gruppen (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  Name varchar(50) COLLATE CI_AS,
  Mitglieder text COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime
);

-- The settings row of the whole CRM: exactly one row.
CREATE TABLE STD (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  WÄHRUNG varchar(10) COLLATE CI_AS,
  Land varchar(10) COLLATE CI_AS,
  PRIORITAET text COLLATE CI_AS,
  MMDateiKurz varchar(50) COLLATE CI_AS,
  MMDateiLang varchar(50) COLLATE CI_AS,
  Kennung_AD varchar(20) COLLATE CI_AS,
  Kennung_AKT varchar(20) COLLATE CI_AS,
  Kennung_AKTEN varchar(20) COLLATE CI_AS,
  Kennung_ANF varchar(20) COLLATE CI_AS,
  Kennung_OBJ varchar(20) COLLATE CI_AS,
  Kennung_Projekte varchar(20) COLLATE CI_AS,
  KENNUNG_VERTRÄGE varchar(20) COLLATE CI_AS,
  ANREDE text COLLATE CI_AS,
  TITEL text COLLATE CI_AS
);

-- Settings rows, global (Type 0) or per user (Type 1).
CREATE TABLE INI (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY DEFAULT ('{' || hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(6)) || '}'),
  Type int,
  Section varchar(50) COLLATE CI_AS,
  [Key] varchar(50) COLLATE CI_AS,
  Value text COLLATE CI_AS,
  TOUCH datetime,
  BEN_DSN varchar(38) COLLATE CI_AS
);
CREATE INDEX INI_Section_Key ON INI (Section, [Key]);

CREATE TABLE VERSION (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  Version int
);

-- Currencies: an amount in currency KÜRZEL divided by ENTSPRECHEN gives the default currency.
CREATE TABLE DEV (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  KÜRZEL varchar(10) COLLATE CI_AS,
  Bezeichnung varchar(50) COLLATE CI_AS,
  ENTSPRECHEN float,
  ANGELEGT datetime,
  TOUCH datetime
);

-- Delete log, written by the procedure InsertDellog.
CREATE TABLE DELLOG (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY DEFAULT ('{' || hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(6)) || '}'),
  DEL_DSN varchar(38) COLLATE CI_AS,
  DATUM datetime,
  TABELLE varchar(50) COLLATE CI_AS,
  BEN_DSN varchar(38) COLLATE CI_AS
);
CREATE INDEX DELLOG_DEL_DSN ON DELLOG (DEL_DSN);

-- ---------------------------------------------------------------------------------------------
-- Places and countries. Country rows have an alort beginning with "land", the last four
-- characters are the country's id.
-- ---------------------------------------------------------------------------------------------

CREATE TABLE postorte (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  alort varchar(20) COLLATE CI_AS,
  oname varchar(100) COLLATE CI_AS,
  ozusatz varchar(30) COLLATE CI_AS
);
CREATE INDEX postorte_alort ON postorte (alort);

CREATE TABLE postplz (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  alort varchar(20) COLLATE CI_AS,
  plz varchar(10) COLLATE CI_AS,
  vorwahl varchar(20) COLLATE CI_AS
);
CREATE INDEX postplz_alort ON postplz (alort);

CREATE TABLE POSTORTSTEILE (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  alort varchar(20) COLLATE CI_AS
);

CREATE TABLE POSTPOFA (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  alort varchar(20) COLLATE CI_AS
);

CREATE TABLE POSTSTRASSEN (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  alort varchar(20) COLLATE CI_AS
);

-- ---------------------------------------------------------------------------------------------
-- Definition tables: features, input masks, field types, activity types.
-- MKM, EMSK and FLDART carry one bit column per table a row applies to, named after that table.
-- ---------------------------------------------------------------------------------------------

CREATE TABLE MKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  Aktiv bit,
  Merkmal varchar(20) COLLATE CI_AS,
  Sortierung varchar(10) COLLATE CI_AS,
  Notiz text COLLATE CI_AS,
  Gruppe varchar(254) COLLATE CI_AS,
  BackColor int,
  FontColor int,
  Benutzer varchar(50) COLLATE CI_AS,
  AD bit DEFAULT 0,
  OBJ bit DEFAULT 0,
  AKT bit DEFAULT 0,
  ANF bit DEFAULT 0,
  AKTEN bit DEFAULT 0,
  PROJEKTE bit DEFAULT 0,
  VERTRÄGE bit DEFAULT 0,
  DETAILS bit DEFAULT 0,
  IDA bit DEFAULT 0,
  ANGELEGT datetime,
  TOUCH datetime
);

CREATE TABLE EMSK (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  Aktiv bit,
  Name varchar(50) COLLATE CI_AS,
  EArt int,
  Notiz text COLLATE CI_AS,
  Gruppen varchar(1000) COLLATE CI_AS,
  AD bit DEFAULT 0,
  OBJ bit DEFAULT 0,
  AKT bit DEFAULT 0,
  ANF bit DEFAULT 0,
  AKTEN bit DEFAULT 0,
  PROJEKTE bit DEFAULT 0,
  VERTRÄGE bit DEFAULT 0,
  DETAILS bit DEFAULT 0,
  ANGELEGT datetime,
  TOUCH datetime
);

CREATE TABLE EMSKDET (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  EMSK_DSN varchar(38) COLLATE CI_AS,
  FLDART_DSN varchar(38) COLLATE CI_AS,
  DEFAULT_ACL text COLLATE CI_AS,
  PFLICHTFELD bit DEFAULT 0,
  BACKCOLOR int DEFAULT 0,
  FLDARTOP_FILTER varchar(250) COLLATE CI_AS
);
CREATE INDEX EMSKDET_EMSK_DSN ON EMSKDET (EMSK_DSN, FLDART_DSN);

-- TYP: 0 option, 1 currency, 2 number, 3 text, 4 yes/no, 5 date, 6 postcode, 7 address.
CREATE TABLE FLDART (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  Aktiv bit,
  KÜRZEL varchar(25) COLLATE CI_AS,
  TYP smallint,
  BEWOPT smallint,
  SORTIERUNG varchar(10) COLLATE CI_AS,
  PLAUSIBILITÄT varchar(40) COLLATE CI_AS,
  Format varchar(50) COLLATE CI_AS,
  Notiz text COLLATE CI_AS,
  Intern varchar(254) COLLATE CI_AS,
  GRUPPEN varchar(1000) COLLATE CI_AS,
  AD bit DEFAULT 0,
  OBJ bit DEFAULT 0,
  AKT bit DEFAULT 0,
  ANF bit DEFAULT 0,
  AKTEN bit DEFAULT 0,
  PROJEKTE bit DEFAULT 0,
  VERTRÄGE bit DEFAULT 0,
  DETAILS bit DEFAULT 0,
  ANGELEGT datetime,
  TOUCH datetime
);

CREATE TABLE FLDARTOP (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  FLDART_DSN varchar(38) COLLATE CI_AS,
  Bezeichnung varchar(250) COLLATE CI_AS,
  Wert varchar(30) COLLATE CI_AS,
  Kurz varchar(7) COLLATE CI_AS,
  Defaultwert bit DEFAULT 0
);
CREATE INDEX FLDARTOP_FLDART_DSN ON FLDARTOP (FLDART_DSN);

CREATE TABLE AKTIVITÄTENARTEN (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  Aktiv bit,
  PRIORITÄT smallint,
  Name varchar(50) COLLATE CI_AS,
  Kurz varchar(5) COLLATE CI_AS,
  Notiz text COLLATE CI_AS,
  default_views varchar(50) COLLATE CI_AS,
  Vorlage int,
  Minuten float,
  Kosten float,
  Km float,
  BackColor int,
  FontColor int,
  Ohne_Uhrzeit bit DEFAULT 0,
  Kalender bit DEFAULT 0,
  Quickakt bit DEFAULT 0,
  Erledigt bit DEFAULT 0,
  Adlos bit DEFAULT 0,
  default_emsk_dsn varchar(38) COLLATE CI_AS,
  PeriodenArt int,
  PeriodenIntervall int,
  ANGELEGT datetime,
  TOUCH datetime
);
CREATE INDEX AKTIVITÄTENARTEN_Name ON AKTIVITÄTENARTEN (Name);

CREATE TABLE AKTIVITÄTENSTATUS (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY
);

-- ---------------------------------------------------------------------------------------------
-- Record tables. Each carries its access list ACL (empty = everyone full access), the owner
-- NEU_BEN_DSN, the last editor ÄN_BEN_DSN, the time stamps ANGELEGT and TOUCH, fArchiv
-- (0 = current, 1 = archived, restricted queries show fArchiv = 0) and the row version STAMP.
-- ---------------------------------------------------------------------------------------------

-- Addresses. NAME holds one or two lines, IDX_FIRMA, IDX_NAME and IDX_NAME2 are the sort keys
-- derived on save and must be at least as wide as the columns they are made from.
CREATE TABLE AD (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  KENNUNG varchar(20) COLLATE CI_AS,
  ACL text COLLATE CI_AS,
  fArchiv int DEFAULT 0,
  AD_DSN varchar(38) COLLATE CI_AS,
  FIRMA varchar(254) COLLATE CI_AS,
  IDX_FIRMA varchar(254) COLLATE CI_AS,
  NAME varchar(100) COLLATE CI_AS,
  IDX_NAME varchar(100) COLLATE CI_AS,
  IDX_NAME2 varchar(100) COLLATE CI_AS,
  SUCHNAME varchar(254) COLLATE CI_AS,
  STRAßE varchar(254) COLLATE CI_AS,
  Land_Plz varchar(50) COLLATE CI_AS,
  Ort varchar(50) COLLATE CI_AS,
  ANREDEKURZ varchar(50) COLLATE CI_AS,
  ANREDE varchar(100) COLLATE CI_AS,
  BRIEFANREDE varchar(254) COLLATE CI_AS,
  TELEFON text COLLATE CI_AS,
  FAX varchar(50) COLLATE CI_AS,
  EMAIL varchar(254) COLLATE CI_AS,
  WEITEMAIL text COLLATE CI_AS,
  Notiz text COLLATE CI_AS,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS,
  ÄN_BEN_DSN varchar(38) COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime,
  STAMP timestamp
);
CREATE INDEX AD_IDX_NAME ON AD (IDX_NAME);
CREATE INDEX AD_KENNUNG ON AD (KENNUNG);

-- Phone and e-mail index of the addresses, rebuilt on every save of an address.
CREATE TABLE TAPI (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY DEFAULT ('{' || hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(6)) || '}'),
  AD_DSN varchar(38) COLLATE CI_AS,
  NUMMER varchar(254) COLLATE CI_AS,
  BEMERKUNG varchar(100) COLLATE CI_AS
);
CREATE INDEX TAPI_AD_DSN ON TAPI (AD_DSN);
CREATE INDEX TAPI_NUMMER ON TAPI (NUMMER);

-- Property objects. DATEI is the picture term of the object's picture files.
CREATE TABLE OBJ (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  KENNUNG varchar(20) COLLATE CI_AS,
  Aktiv bit,
  PRIORITÄT smallint,
  ACL text COLLATE CI_AS,
  fArchiv int DEFAULT 0,
  Intern varchar(254) COLLATE CI_AS,
  EART int,
  EMSK_DSN varchar(38) COLLATE CI_AS,
  AD_ANBIETER_DSN varchar(38) COLLATE CI_AS,
  AD_KOLLEGE_DSN varchar(38) COLLATE CI_AS,
  Auftragsende datetime,
  Notiz text COLLATE CI_AS,
  Abteilung int,
  OBJ_DSN varchar(38) COLLATE CI_AS,
  DATEI varchar(255) COLLATE CI_AS,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS,
  ÄN_BEN_DSN varchar(38) COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime,
  STAMP timestamp
);
CREATE INDEX OBJ_KENNUNG ON OBJ (KENNUNG);

-- Activities. The mail columns belong to e-mail activities (delivery_state 2 = queued).
CREATE TABLE AKT (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  KENNUNG varchar(20) COLLATE CI_AS,
  Art_DSN varchar(38) COLLATE CI_AS,
  Subject varchar(256) COLLATE CI_AS,
  Notiz text COLLATE CI_AS,
  Erledigt bit DEFAULT 0,
  Datum datetime,
  Datum_Bis datetime,
  Vorlage datetime,
  Alarm datetime,
  Loeschdatum datetime,
  Stichwort1 varchar(50) COLLATE CI_AS,
  Stichwort2 varchar(50) COLLATE CI_AS,
  EMSK_DSN varchar(38) COLLATE CI_AS,
  AD_DSN varchar(38) COLLATE CI_AS,
  AD_B_DSN varchar(38) COLLATE CI_AS,
  OBJ_DSN varchar(38) COLLATE CI_AS,
  ANF_DSN varchar(38) COLLATE CI_AS,
  PROJEKTE_DSN varchar(38) COLLATE CI_AS,
  AKTEN_DSN varchar(38) COLLATE CI_AS,
  VERTRÄGE_DSN varchar(38) COLLATE CI_AS,
  DETAILS_DSN varchar(38) COLLATE CI_AS,
  AKT_DSN varchar(38) COLLATE CI_AS,
  ACL text COLLATE CI_AS,
  PRIORITÄT smallint,
  fArchiv int DEFAULT 0,
  Km float,
  Betrag float,
  PeriodenArt int,
  PeriodenIntervall int,
  MailTo text COLLATE CI_AS,
  MailFrom varchar(254) COLLATE CI_AS,
  cc text COLLATE CI_AS,
  bcc text COLLATE CI_AS,
  deferred_delivery_time datetime,
  delivery_state int,
  from_ben_dsn varchar(38) COLLATE CI_AS,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS,
  ÄN_BEN_DSN varchar(38) COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime,
  STAMP timestamp
);
CREATE INDEX AKT_AD_DSN ON AKT (AD_DSN);
CREATE INDEX AKT_AD_B_DSN ON AKT (AD_B_DSN);
CREATE INDEX AKT_KENNUNG ON AKT (KENNUNG);

-- Enquiries.
CREATE TABLE ANF (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  KENNUNG varchar(20) COLLATE CI_AS,
  Aktiv bit,
  PRIORITÄT smallint,
  ACL text COLLATE CI_AS,
  fArchiv int DEFAULT 0,
  AD_DSN varchar(38) COLLATE CI_AS,
  EMSK_DSN varchar(38) COLLATE CI_AS,
  Notiz text COLLATE CI_AS,
  EART int,
  Abteilung int,
  Manuell varchar(255) COLLATE CI_AS,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS,
  ÄN_BEN_DSN varchar(38) COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime,
  STAMP timestamp
);
CREATE INDEX ANF_KENNUNG ON ANF (KENNUNG);

-- Files.
CREATE TABLE AKTEN (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  KENNUNG varchar(20) COLLATE CI_AS,
  ACL text COLLATE CI_AS,
  fArchiv int DEFAULT 0,
  EMSK_DSN varchar(38) COLLATE CI_AS,
  Rubrum varchar(50) COLLATE CI_AS,
  Notiz text COLLATE CI_AS,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS,
  ÄN_BEN_DSN varchar(38) COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime,
  STAMP timestamp
);
CREATE INDEX AKTEN_KENNUNG ON AKTEN (KENNUNG);

-- Contracts.
CREATE TABLE VERTRÄGE (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  KENNUNG varchar(20) COLLATE CI_AS,
  Aktiv bit,
  ACL text COLLATE CI_AS,
  fArchiv int DEFAULT 0,
  Vertragsnummer varchar(50) COLLATE CI_AS,
  Intern varchar(40) COLLATE CI_AS,
  Notiz text COLLATE CI_AS,
  EMSK_DSN varchar(38) COLLATE CI_AS,
  AD_Nehmer_DSN varchar(38) COLLATE CI_AS,
  AD_Gesellschaft_DSN varchar(38) COLLATE CI_AS,
  AD_Vermittler_DSN varchar(38) COLLATE CI_AS,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS,
  ÄN_BEN_DSN varchar(38) COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime,
  STAMP timestamp
);
CREATE INDEX VERTRÄGE_KENNUNG ON VERTRÄGE (KENNUNG);

-- Projects.
CREATE TABLE PROJEKTE (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  KENNUNG varchar(20) COLLATE CI_AS,
  ACL text COLLATE CI_AS,
  fArchiv int DEFAULT 0,
  Bezeichnung varchar(50) COLLATE CI_AS,
  Notiz text COLLATE CI_AS,
  Stichwort varchar(100) COLLATE CI_AS,
  Stichwort2 varchar(100) COLLATE CI_AS,
  EMSK_DSN varchar(38) COLLATE CI_AS,
  PROJEKTE_DSN varchar(38) COLLATE CI_AS,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS,
  ÄN_BEN_DSN varchar(38) COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime,
  STAMP timestamp
);
CREATE INDEX PROJEKTE_KENNUNG ON PROJEKTE (KENNUNG);

-- Detail sheets (no code of their own).
CREATE TABLE DETAILS (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  ACL text COLLATE CI_AS,
  fArchiv int DEFAULT 0,
  AD_DSN varchar(38) COLLATE CI_AS,
  EMSK_DSN varchar(38) COLLATE CI_AS,
  Oberbegriff varchar(50) COLLATE CI_AS,
  Notiz text COLLATE CI_AS,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS,
  ÄN_BEN_DSN varchar(38) COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime,
  STAMP timestamp
);

-- Rights-checked tables that sessions may read but not write.
CREATE TABLE FENSQL (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  ACL text COLLATE CI_AS,
  fArchiv int DEFAULT 0,
  CONTROLS text COLLATE CI_AS,
  STATEMENT text COLLATE CI_AS,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS
);

CREATE TABLE DISTRIBUTIONLIST (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  ACL text COLLATE CI_AS,
  fArchiv int DEFAULT 0,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS
);

-- ---------------------------------------------------------------------------------------------
-- Archive entries and documents. A document belongs to an activity (strLinkTable 'AKT') or to
-- an archive entry (strLinkTable 'Archiv'). An archive entry has no access list of its own: its
-- rights are those of its activity AKT_DSN.
-- lngTyp: 1 word, 2 OLE, 3 archive, 4 sound, 5 Excel, 6 attachment, 7 link to a file.
-- ---------------------------------------------------------------------------------------------

CREATE TABLE ARCHIV (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  AKT_DSN varchar(38) COLLATE CI_AS,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS,
  ÄN_BEN_DSN varchar(38) COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime
);
CREATE INDEX ARCHIV_AKT_DSN ON ARCHIV (AKT_DSN);

CREATE TABLE BLOB (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  strSourceFilename varchar(512) COLLATE CI_AS,
  lngTyp int,
  strLinkTable varchar(50) COLLATE CI_AS,
  uidLINK_DSN varchar(38) COLLATE CI_AS,
  checkout_ben_dsn varchar(38) COLLATE CI_AS,
  lngSize int,
  dtmFileDate datetime,
  Blob image,
  blnFullTextIsUptoDate bit DEFAULT 0,
  CID varchar(255) COLLATE CI_AS,
  mail_attachment int DEFAULT 0
);
CREATE INDEX BLOB_uidLINK_DSN ON BLOB (uidLINK_DSN, lngTyp);

-- ---------------------------------------------------------------------------------------------
-- Detail rows: one row per detail value of a record, named by the master table + DET, keyed to
-- the master by <master>_DSN. VON_/BIS_ hold the range parsed from EINGABE.
-- ---------------------------------------------------------------------------------------------

CREATE TABLE AKTDET (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  AKT_DSN varchar(38) COLLATE CI_AS,
  FLDART_DSN varchar(38) COLLATE CI_AS,
  EINGABE varchar(255) COLLATE CI_AS,
  VON_NUM float,
  BIS_NUM float,
  VON_STR varchar(50) COLLATE CI_AS,
  BIS_STR varchar(50) COLLATE CI_AS,
  FLDARTOP_DSN varchar(38) COLLATE CI_AS,
  ACL text COLLATE CI_AS,
  LINK_DSN varchar(38) COLLATE CI_AS,
  STAMP timestamp
);
CREATE INDEX AKTDET_AKT_DSN ON AKTDET (AKT_DSN, FLDART_DSN);
CREATE INDEX AKTDET_LINK_DSN ON AKTDET (LINK_DSN);

CREATE TABLE AKTENDET (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  AKTEN_DSN varchar(38) COLLATE CI_AS,
  FLDART_DSN varchar(38) COLLATE CI_AS,
  EINGABE varchar(255) COLLATE CI_AS,
  VON_NUM float,
  BIS_NUM float,
  VON_STR varchar(50) COLLATE CI_AS,
  BIS_STR varchar(50) COLLATE CI_AS,
  FLDARTOP_DSN varchar(38) COLLATE CI_AS,
  ACL text COLLATE CI_AS,
  LINK_DSN varchar(38) COLLATE CI_AS,
  STAMP timestamp
);
CREATE INDEX AKTENDET_AKTEN_DSN ON AKTENDET (AKTEN_DSN, FLDART_DSN);

CREATE TABLE ANFDET (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  ANF_DSN varchar(38) COLLATE CI_AS,
  FLDART_DSN varchar(38) COLLATE CI_AS,
  EINGABE varchar(255) COLLATE CI_AS,
  VON_NUM float,
  BIS_NUM float,
  VON_STR varchar(50) COLLATE CI_AS,
  BIS_STR varchar(50) COLLATE CI_AS,
  FLDARTOP_DSN varchar(38) COLLATE CI_AS,
  ACL text COLLATE CI_AS,
  LINK_DSN varchar(38) COLLATE CI_AS,
  STAMP timestamp
);
CREATE INDEX ANFDET_ANF_DSN ON ANFDET (ANF_DSN, FLDART_DSN);

CREATE TABLE DETAILSDET (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  DETAILS_DSN varchar(38) COLLATE CI_AS,
  FLDART_DSN varchar(38) COLLATE CI_AS,
  EINGABE varchar(255) COLLATE CI_AS,
  VON_NUM float,
  BIS_NUM float,
  VON_STR varchar(50) COLLATE CI_AS,
  BIS_STR varchar(50) COLLATE CI_AS,
  FLDARTOP_DSN varchar(38) COLLATE CI_AS,
  ACL text COLLATE CI_AS,
  LINK_DSN varchar(38) COLLATE CI_AS,
  STAMP timestamp
);
CREATE INDEX DETAILSDET_DETAILS_DSN ON DETAILSDET (DETAILS_DSN, FLDART_DSN);

CREATE TABLE OBJDET (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  OBJ_DSN varchar(38) COLLATE CI_AS,
  FLDART_DSN varchar(38) COLLATE CI_AS,
  EINGABE varchar(255) COLLATE CI_AS,
  VON_NUM float,
  BIS_NUM float,
  VON_STR varchar(50) COLLATE CI_AS,
  BIS_STR varchar(50) COLLATE CI_AS,
  FLDARTOP_DSN varchar(38) COLLATE CI_AS,
  ACL text COLLATE CI_AS,
  LINK_DSN varchar(38) COLLATE CI_AS,
  STAMP timestamp
);
CREATE INDEX OBJDET_OBJ_DSN ON OBJDET (OBJ_DSN, FLDART_DSN);

CREATE TABLE PROJEKTEDET (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  PROJEKTE_DSN varchar(38) COLLATE CI_AS,
  FLDART_DSN varchar(38) COLLATE CI_AS,
  EINGABE varchar(255) COLLATE CI_AS,
  VON_NUM float,
  BIS_NUM float,
  VON_STR varchar(50) COLLATE CI_AS,
  BIS_STR varchar(50) COLLATE CI_AS,
  FLDARTOP_DSN varchar(38) COLLATE CI_AS,
  ACL text COLLATE CI_AS,
  LINK_DSN varchar(38) COLLATE CI_AS,
  STAMP timestamp
);
CREATE INDEX PROJEKTEDET_PROJEKTE_DSN ON PROJEKTEDET (PROJEKTE_DSN, FLDART_DSN);

CREATE TABLE VERTRÄGEDET (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  VERTRÄGE_DSN varchar(38) COLLATE CI_AS,
  FLDART_DSN varchar(38) COLLATE CI_AS,
  EINGABE varchar(255) COLLATE CI_AS,
  VON_NUM float,
  BIS_NUM float,
  VON_STR varchar(50) COLLATE CI_AS,
  BIS_STR varchar(50) COLLATE CI_AS,
  FLDARTOP_DSN varchar(38) COLLATE CI_AS,
  ACL text COLLATE CI_AS,
  LINK_DSN varchar(38) COLLATE CI_AS,
  STAMP timestamp
);
CREATE INDEX VERTRÄGEDET_VERTRÄGE_DSN ON VERTRÄGEDET (VERTRÄGE_DSN, FLDART_DSN);

-- ---------------------------------------------------------------------------------------------
-- Feature links: one row per feature MKM_DSN carried by the record LINK_DSN of the master table.
-- ---------------------------------------------------------------------------------------------

CREATE TABLE ADMKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  LINK_DSN varchar(38) COLLATE CI_AS,
  MKM_DSN varchar(38) COLLATE CI_AS
);
CREATE INDEX ADMKM_LINK_DSN ON ADMKM (LINK_DSN, MKM_DSN);

CREATE TABLE AKTMKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  LINK_DSN varchar(38) COLLATE CI_AS,
  MKM_DSN varchar(38) COLLATE CI_AS
);
CREATE INDEX AKTMKM_LINK_DSN ON AKTMKM (LINK_DSN, MKM_DSN);

CREATE TABLE AKTENMKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  LINK_DSN varchar(38) COLLATE CI_AS,
  MKM_DSN varchar(38) COLLATE CI_AS
);
CREATE INDEX AKTENMKM_LINK_DSN ON AKTENMKM (LINK_DSN, MKM_DSN);

CREATE TABLE ANFMKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  LINK_DSN varchar(38) COLLATE CI_AS,
  MKM_DSN varchar(38) COLLATE CI_AS
);
CREATE INDEX ANFMKM_LINK_DSN ON ANFMKM (LINK_DSN, MKM_DSN);

CREATE TABLE DETAILSMKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  LINK_DSN varchar(38) COLLATE CI_AS,
  MKM_DSN varchar(38) COLLATE CI_AS
);
CREATE INDEX DETAILSMKM_LINK_DSN ON DETAILSMKM (LINK_DSN, MKM_DSN);

CREATE TABLE IDAMKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  LINK_DSN varchar(38) COLLATE CI_AS,
  MKM_DSN varchar(38) COLLATE CI_AS
);
CREATE INDEX IDAMKM_LINK_DSN ON IDAMKM (LINK_DSN, MKM_DSN);

CREATE TABLE OBJMKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  LINK_DSN varchar(38) COLLATE CI_AS,
  MKM_DSN varchar(38) COLLATE CI_AS
);
CREATE INDEX OBJMKM_LINK_DSN ON OBJMKM (LINK_DSN, MKM_DSN);

CREATE TABLE PROJEKTEMKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  LINK_DSN varchar(38) COLLATE CI_AS,
  MKM_DSN varchar(38) COLLATE CI_AS
);
CREATE INDEX PROJEKTEMKM_LINK_DSN ON PROJEKTEMKM (LINK_DSN, MKM_DSN);

CREATE TABLE VERTRÄGEMKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  LINK_DSN varchar(38) COLLATE CI_AS,
  MKM_DSN varchar(38) COLLATE CI_AS
);
CREATE INDEX VERTRÄGEMKM_LINK_DSN ON VERTRÄGEMKM (LINK_DSN, MKM_DSN);

CREATE TABLE FWAMKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  LINK_DSN varchar(38) COLLATE CI_AS,
  MKM_DSN varchar(38) COLLATE CI_AS
);

CREATE TABLE LIZENZENMKM (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  LINK_DSN varchar(38) COLLATE CI_AS,
  MKM_DSN varchar(38) COLLATE CI_AS
);

-- ---------------------------------------------------------------------------------------------
-- Further tables the rights layer knows by name. They hold the columns the record operations
-- rely on (key, stamps where the save stamps them).
-- ---------------------------------------------------------------------------------------------

CREATE TABLE IDA (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY
);

-- Property exchanges and the objects offered on them.
CREATE TABLE BOERSEN (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  Bezeichnung varchar(50) COLLATE CI_AS
);

CREATE TABLE BOERSENOBJ (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  obj_dsn varchar(38) COLLATE CI_AS,
  boersen_dsn varchar(38) COLLATE CI_AS
);
CREATE INDEX BOERSENOBJ_obj_dsn ON BOERSENOBJ (obj_dsn);
CREATE INDEX BOERSENOBJ_boersen_dsn ON BOERSENOBJ (boersen_dsn);

CREATE TABLE LIZENZEN (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  AD_Distributor_DSN varchar(38) COLLATE CI_AS,
  AD_Haendler_DSN varchar(38) COLLATE CI_AS,
  AD_Anwender_DSN varchar(38) COLLATE CI_AS,
  AD_Tipgeber_DSN varchar(38) COLLATE CI_AS
);

CREATE TABLE OBJANF (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  OBJ_DSN varchar(38) COLLATE CI_AS,
  ANF_DSN varchar(38) COLLATE CI_AS
);

CREATE TABLE ABRECHNUNG (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  KENNUNG varchar(20) COLLATE CI_AS,
  NEU_BEN_DSN varchar(38) COLLATE CI_AS,
  ÄN_BEN_DSN varchar(38) COLLATE CI_AS,
  ANGELEGT datetime,
  TOUCH datetime
);

CREATE TABLE BIBLIOTHEK (
  DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY,
  ANGELEGT datetime,
  TOUCH datetime
);

CREATE TABLE ABRECHNUNGSSPARTEN (DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY);
CREATE TABLE ABRECHNUNGSTYPEN (DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY);
CREATE TABLE ACCOUNTS (DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY);
CREATE TABLE COOPOBJ (DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY);
CREATE TABLE COOPPARTNER (DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY);
CREATE TABLE FAVORITEN (DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY);
CREATE TABLE FIRMA (DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY);
CREATE TABLE FWA (DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY);
CREATE TABLE GEWICHTUNGEN (DSN varchar(38) COLLATE CI_AS NOT NULL PRIMARY KEY);
