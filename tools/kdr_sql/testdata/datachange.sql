INSERT INTO u (Owner, Title) VALUES (10, 'ten'), (11, 'eleven')

INSERT INTO u (Owner, Title) VALUES (12, 'twelve'), (13)

SELECT Owner, Title FROM u WHERE Owner >= 10

UPDATE u SET Title = Title + '!' WHERE Owner >= 10

INSERT INTO u SELECT Owner + 20, Title FROM u WHERE Owner >= 10

SELECT Owner, Title FROM u WHERE Owner >= 10

UPDATE u x SET x.Title = 'x'

DELETE FROM u WHERE Owner > 9

DELETE FROM t WHERE Idx > 900

SELECT COUNT(*) FROM t

UPDATE t SET Owner = Owner + 100 WHERE Owner >= 0 ORDER BY Owner

SELECT COUNT(*) FROM t WHERE Owner >= 100 AND Owner <= 109

UPDATE u SET (Title, Owner) = (SELECT Name, Idx + 40 FROM t WHERE Idx = 5) WHERE Owner = 3

UPDATE u SET (Title) = (SELECT Name FROM t WHERE t.Idx = u.Owner + 1) WHERE Owner < 2

UPDATE u SET (Title, Owner) = (SELECT Name FROM t WHERE Idx = 1)

UPDATE u SET (Owner) = (1)

INSERT INTO u (Title, Owner) SELECT Name, Idx + 50 FROM t WHERE Idx IN (1, 2) ORDER BY Idx DESC

SELECT Owner, Title FROM u WHERE Owner < 2 OR Owner > 9 ORDER BY Owner
