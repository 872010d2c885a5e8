-- one row through "Primary"
SELECT Idx, Owner, Name FROM t WHERE Idx = 500

SELECT Idx FROM t WHERE Idx BETWEEN 10 AND 19 ORDER BY Idx DESC

SELECT TOP 5, 3 Idx FROM t ORDER BY Idx

SELECT TOP 2 Name AS n, Idx FROM t WHERE Owner = :owner ORDER BY 2 DESC

SELECT * FROM u WHERE Owner >= 8

SELECT Idx FROM t ORDER BY nosuch

SELECT Idx FROM t WHERE nosuch = 1

SELECT Idx FROM t WHERE Idx < 3 HAVING Idx > 1
