-- SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
-- SPDX-License-Identifier: GPL-3.0-or-later

CREATE TABLE PADISAH (KODU INTEGER, ADI VARCHAR(50), BABASI VARCHAR(50), ANNESI VARCHAR(50),
  DOGUMU VARCHAR(30), OLUMU VARCHAR(30), SALTANATI VARCHAR(40), ACIKLAMA LONGTEXT, FOTO LONGBLOB);
CREATE TABLE DONEM (DONEM VARCHAR(50), ACIKLAMA LONGTEXT);
CREATE TABLE KRONOLOJI (KRONOLOJI VARCHAR(50), ACIKLAMA LONGTEXT);
CREATE TABLE ONEMLIOLAY (OLAY VARCHAR(50), ACIKLAMA LONGTEXT);
CREATE TABLE SAVASLAR (SAVAS VARCHAR(50), ACIKLAMA LONGTEXT);
CREATE TABLE ANTLASMA (ANLASMA VARCHAR(50), ACIKLAMA LONGTEXT);
CREATE TABLE KISILER (KISI VARCHAR(50), ACIKLAMA LONGTEXT);
CREATE TABLE DEVLET (DEVLET VARCHAR(50), ACIKLAMA LONGTEXT);
INSERT INTO PADISAH VALUES (1, 'Osman Gazi', 'Ertuğrul Gazi', 'Halime Hatun', '1258', '1326', '1299-1326', 'Beyliği kurdu.', NULL);
INSERT INTO PADISAH VALUES (2, 'Orhan Gazi', 'Osman Gazi', 'Malhun Hatun', '1281', '1362', '1326-1362', 'Bursa''yı aldı.', NULL);
INSERT INTO PADISAH VALUES (3, 'I. Murad', 'Orhan Gazi', 'Nilüfer Hatun', '1326', '1389', '1362-1389', 'Edirne''yi aldı.', NULL);
INSERT INTO DONEM VALUES ('Kuruluş Dönemi', 'Beylikten devlete.'), ('Yükselme Dönemi', 'Fetihler.');
INSERT INTO KRONOLOJI VALUES ('1299 Kuruluş', 'Beylik kuruldu.'), ('1326 Bursa', 'Bursa alındı.'), ('1453 Fetih', 'İstanbul alındı.');
INSERT INTO ONEMLIOLAY VALUES ('İstanbul''un Fethi', '1453.'), ('Lale Devri', '1718-1730.');
INSERT INTO SAVASLAR VALUES ('Kosova Savaşı', '1389.'), ('Mohaç Savaşı', '1526.');
INSERT INTO ANTLASMA VALUES ('Karlofça Antlaşması', '1699.'), ('Küçük Kaynarca Antlaşması', '1774.');
INSERT INTO KISILER VALUES ('Mimar Sinan', 'Mimar.'), ('Piri Reis', 'Denizci.');
INSERT INTO DEVLET VALUES ('Sadrazam', 'Vezir-i azam.'), ('Defterdar', 'Maliye.'), ('Kazasker', 'Yargı.');
