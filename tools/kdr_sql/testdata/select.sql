-- one row through "Primary"
SELECT Idx, Owner, Name FROM t WHERE Idx = 500

SELECT Idx FROM t WHERE Idx BETWEEN 10 AND 19 ORDER BY Idx DESC

SELECT TOP 5, 3 Idx FROM t ORDER BY Idx

SELECT TOP 2 Name AS n, Idx FROM t WHERE Owner = :owner ORDER BY 2 DESC

SELECT * FROM u WHERE Owner >= 8

SELECT Idx FROM t ORDER BY nosuch

SELECT Idx FROM t WHERE nosuch = 1

SELECT Idx FROM t WHERE Idx < 3 HAVING Idx > 1

SELECT Owner, COUNT(*) FROM t GROUP BY Owner

SELECT Owner, (SELECT COUNT(*) FROM t WHERE t.Owner = u.Owner) FROM u WHERE Owner < 3

SELECT Idx FROM t WHERE Idx = (SELECT MAX(Idx) FROM t)

SELECT t.Idx, u.Title FROM t JOIN u ON t.Owner = u.Owner WHERE t.Idx <= 5 ORDER BY t.Idx

SELECT t.Idx, u.Title FROM t, u WHERE t.Owner = u.Owner AND t.Idx BETWEEN 18 AND 20 ORDER BY t.Idx DESC

SELECT t.Idx FROM t JOIN u ON t.Owner = u.Owner AND t.Idx > nosuch

SELECT Owner FROM u WHERE Owner < 2 UNION SELECT Owner FROM t WHERE Idx <= 3
