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
