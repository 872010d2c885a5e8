SELECT [Order Date], `SELECT`, absolute, 'It''s' FROM notes;;
SELECT a-b, 1-2, 1e-5, .5, a||b FROM t WHERE x<>y AND a!=b;
/* only a comment */;
SELECT имя--a comment right after the word
FROM t
